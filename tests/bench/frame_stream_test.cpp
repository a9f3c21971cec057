/*
 * Feeds byte strings to a FrameStream and checks its counters. A frame's size includes both 8-byte
 * markers, while bytes() also counts what lies outside frames. Parsing state is carried from one
 * feed to the next, so a marker may arrive in pieces.
 */
#include "frame_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kOpen = "\033[?2026h";
const std::string kClose = "\033[?2026l";

void feed(bench::FrameStream& stream, const std::string& bytes) {
    stream.feed(bytes.data(), bytes.size());
}

TEST(FrameStream, CountsFramesAndTheirSizesWithTheMarkers) {
    bench::FrameStream stream;
    const std::string small = kOpen + "ab" + kClose;
    const std::string large = kOpen + std::string(100, 'x') + kClose;
    feed(stream, "before" + small + "between" + large + "after");
    EXPECT_EQ(stream.framesOpened(), 2u);
    EXPECT_EQ(stream.framesClosed(), 2u);
    EXPECT_EQ(stream.frameBytes(), small.size() + large.size());
    EXPECT_EQ(stream.largestFrame(), large.size());
    // Outside the frames lie "before" (6), "between" (7) and "after" (5): with frames of 18 and
    // 116 bytes the total is 152.
    EXPECT_EQ(stream.bytes(), 6 + small.size() + 7 + large.size() + 5);
}

TEST(FrameStream, FindsMarkersSplitAtAnyByte) {
    const std::string bytes = "x" + kOpen + "cell" + kClose + kOpen + kClose;
    // Both ends are included, so one of the two feeds is empty at split 0 and at the last split.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        bench::FrameStream stream;
        feed(stream, bytes.substr(0, split));
        feed(stream, bytes.substr(split));
        EXPECT_EQ(stream.framesClosed(), 2u) << "split at " << split;
        EXPECT_EQ(stream.largestFrame(), kOpen.size() + 4 + kClose.size()) << "split at " << split;
    }
}

TEST(FrameStream, IgnoresNearMissesAndACloseWithoutAnOpen) {
    bench::FrameStream stream;
    // An escape just before the marker, other DEC modes, a marker with a wrong final letter.
    feed(stream, kClose + "\033\033[?2026h" + "\033[?25l\033[?2025h\033[?2026x" + kClose);
    EXPECT_EQ(stream.framesOpened(), 1u);
    EXPECT_EQ(stream.framesClosed(), 1u);
    // The frame starts at the second of the two escapes, so the first is not counted: 8 + 22 + 8 =
    // 38 bytes.
    EXPECT_EQ(stream.largestFrame(), kOpen.size() + 6 + 8 + 8 + kClose.size());
}

TEST(FrameStream, KnowsWhenAFrameIsOpen) {
    bench::FrameStream stream;
    feed(stream, "unmarked");
    EXPECT_FALSE(stream.inFrame());
    feed(stream, kOpen + "half");
    EXPECT_TRUE(stream.inFrame());
    feed(stream, kClose.substr(0, 4));
    EXPECT_TRUE(stream.inFrame()) << "a closing marker not yet whole";
    feed(stream, kClose.substr(4));
    EXPECT_FALSE(stream.inFrame());
}

}  // namespace
