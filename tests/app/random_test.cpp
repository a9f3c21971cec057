/*
 * Pins the exact numbers that glyphs::rand gives; its state, randSeed, is global, so the fixture
 * sets it back to 1 and no test depends on those run before it.
 */
#include "random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class Random : public testing::Test {
  protected:
    void SetUp() override { glyphs::randSeed = 1; }  // as at load
};

TEST_F(Random, FirstResultsAfterLoad) {
    const int expected[] = {346, 130, 10982, 1090, 11656};
    for (int value : expected) EXPECT_EQ(glyphs::rand(), value);
}

TEST_F(Random, SrandOneRestartsTheSequence) {
    glyphs::rand();
    glyphs::rand();
    glyphs::srand(1);
    EXPECT_EQ(glyphs::rand(), 346);
    EXPECT_EQ(glyphs::rand(), 130);
}

TEST_F(Random, StateZeroGivesZeroThenTheSequence) {
    // From 0 the first step yields 0 and leaves the state at 1, so the usual sequence begins one
    // call late.
    glyphs::srand(0);
    EXPECT_EQ(glyphs::rand(), 0);
    EXPECT_EQ(glyphs::randSeed, 1u);
    EXPECT_EQ(glyphs::rand(), 346);
}

TEST_F(Random, LrandSharesTheState) {
    // 22695478 / 65536 is 346 and a remainder, matching what rand gives from state 1; the next
    // rand goes on to 130.
    EXPECT_EQ(glyphs::_lrand(), 22695478);
    EXPECT_EQ(glyphs::rand(), 130);
}

TEST_F(Random, StaysInRange) {
    glyphs::srand(0xDEADBEEF);
    for (int i = 0; i < 10000; ++i) {
        const int r = glyphs::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        ASSERT_GE(glyphs::_lrand(), 0);
    }
}

TEST_F(Random, CLibraryRandIsUntouched) {
    std::srand(1);
    // glibc's first value after srand(1); ours would be 346.
    EXPECT_EQ(std::rand(), 1804289383);
    EXPECT_EQ(glyphs::rand(), 346) << "the C library's rand does not advance ours";
}

}  // namespace
