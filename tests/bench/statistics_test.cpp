/*
 * Checks the bench's median and percentile on small samples given out of order, and that an empty
 * sample gives 0 instead of failing.
 */
#include "statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(Summarize, MedianOfOddAndEvenCountsWithMinAndMax) {
    const bench::Summary odd = bench::summarize({5, 1, 3});
    EXPECT_EQ(odd.median, 3);
    EXPECT_EQ(odd.min, 1);
    EXPECT_EQ(odd.max, 5);
    EXPECT_EQ(odd.count, 3);
    // Sorted, the middle pair is 2 and 4, whose mean is 3.
    EXPECT_EQ(bench::summarize({4, 1, 2, 10}).median, 3);
    EXPECT_EQ(bench::summarize({}).count, 0);
}

TEST(Percentile, NearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(bench::percentile(hundred, 99), 99);
    EXPECT_EQ(bench::percentile(hundred, 100), 100);
    EXPECT_EQ(bench::percentile(hundred, 1), 1);
    // With 20 samples the 99th percentile is the largest.
    std::vector<double> twenty(19, 1.0);
    twenty.push_back(7);
    // 99% of 20 is 19.8, which rounds up to rank 20, the single 7.
    EXPECT_EQ(bench::percentile(twenty, 99), 7);
    EXPECT_EQ(bench::percentile({}, 99), 0);
}

}  // namespace
