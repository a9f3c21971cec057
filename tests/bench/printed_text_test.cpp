#include "printed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string printedOf(const std::string& bytes) {
    bench::PrintedText text;
    return text.feed(bytes.data(), bytes.size());
}

TEST(PrintedText, KeepsOnlyWhatATerminalPrints) {
    const struct {
        const char* bytes;
        const char* printed;
    } cases[] = {
        {"plain", "plain"},
        {"\033[?2026h\033[?25lhi\033[?2026l", "hi"},       // private CSI: h and l not printed
        {"\033[12;40Hx\033[0;1;38;5;200my", "xy"},         // addresses and colours
        {"a\r\n\b\tb", "ab"},                              // control characters
        {"\033]0;title\007c\033]2;t\033\\d", "cd"},        // OSC ended by BEL and by ST
        {"\033(Be\033)0f", "ef"},                          // charset escapes with intermediates
        {"\0337g\0338\033=h", "gh"},                       // two-byte escapes
        {"\033\033[1mi", "i"},                             // an escape restarted
        {"\342\224\200\302\267", "\342\224\200\302\267"},  // UTF-8 kept whole
    };
    for (const auto& c : cases) EXPECT_EQ(printedOf(c.bytes), c.printed) << c.bytes;
}

TEST(PrintedText, FollowsASequenceSplitAtAnyByte) {
    const std::string bytes = "x\033[38;5;17my\033]0;ab\033\\z\033(Bw";
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        bench::PrintedText text;
        std::string printed = text.feed(bytes.data(), split);
        printed += text.feed(bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(printed, "xyzw") << "split at " << split;
    }
}

}  // namespace
