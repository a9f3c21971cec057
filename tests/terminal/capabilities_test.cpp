// Capabilities from terminfo, as the renderer sends them.
#include "terminal/capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "terminal/terminfo.h"

namespace {

using platform::terminal::Capabilities;
using platform::terminal::expandCapability;

// vt100's entry asks for padding delays ("cup=\E[%i%p1%d;%p2%dH$<5>"); sent as they stand they
// would show on the screen as "$<5>".
TEST(Capabilities, PaddingIsDroppedFromWhatIsSent) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadTerminfo("vt100")) << "terminfo has no vt100 entry";
    platform::terminal::unloadTerminfo();
    ASSERT_TRUE(platform::terminal::loadCapabilities("vt100", &caps, &error)) << error;
    EXPECT_EQ(expandCapability(caps.cursorAddress, 2, 4), "\033[3;5H");
    EXPECT_EQ(caps.bold, "\033[1m");
    EXPECT_EQ(caps.blink, "\033[5m");
    EXPECT_EQ(caps.clearScreen, "\033[H\033[J");
    for (const std::string* sent : {&caps.resetAttributes, &caps.hideCursor, &caps.normalCursor,
                                    &caps.blockCursor, &caps.bell}) {
        EXPECT_EQ(sent->find("$<"), std::string::npos) << *sent;
    }
}

// The normal cursor carries no shape. xterm's Se is a steady block, not the user's own shape:
// a block the program asked for is ended by the terminal's default shape request instead.
TEST(Capabilities, NormalCursorSendsNoShape) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadCapabilities("xterm-256color", &caps, &error)) << error;
    EXPECT_EQ(caps.normalCursor, "\033[?12l\033[?25h");
    EXPECT_EQ(caps.blockCursor, "\033[?12l\033[?25h\033[2 q");
    EXPECT_EQ(caps.blockCursorEnd, "\033[0 q");
    const Capabilities ansi = platform::terminal::ansiCapabilities();
    EXPECT_EQ(ansi.normalCursor, "\033[?25h");
    EXPECT_EQ(ansi.blockCursorEnd, "\033[0 q");
}

// The checks that refuse broken entries refuse nothing of the real ones: their own colours,
// shape and cursor address are kept.
TEST(Capabilities, RealEntriesKeepTheirOwnTemplates) {
    // Debian's basic set (ncurses-base) of entries that can address the cursor.
    for (const char* term : {"Eterm",         "ansi",
                             "cons25",        "cygwin",
                             "hurd",          "linux",
                             "mach-color",    "pcansi",
                             "rxvt",          "rxvt-unicode-256color",
                             "screen",        "screen-256color",
                             "sun",           "tmux",
                             "tmux-256color", "vt100",
                             "vt102",         "vt220",
                             "vt52",          "wsvt25",
                             "xterm",         "xterm-256color",
                             "xterm-color",   "xterm-r6",
                             "xterm-vt220"}) {
        ASSERT_TRUE(platform::terminal::loadTerminfo(term)) << "terminfo has no " << term;
        const std::string cup = platform::terminal::terminfoString("cup");
        const std::string hpa = platform::terminal::terminfoString("hpa");
        const std::string setaf = platform::terminal::terminfoString("setaf");
        const std::string ss = platform::terminal::terminfoString("Ss");
        platform::terminal::unloadTerminfo();
        Capabilities caps;
        std::string error;
        ASSERT_TRUE(platform::terminal::loadCapabilities(term, &caps, &error)) << error;
        EXPECT_EQ(caps.cursorAddress, cup) << term;
        EXPECT_EQ(caps.columnAddress, hpa) << term;
        if (!setaf.empty()) {
            EXPECT_EQ(caps.foreground, setaf) << term;
        }
        if (!ss.empty()) {
            EXPECT_NE(caps.blockCursorEnd, "") << term;
        }
    }
}

// Terminal descriptions compiled by tic into a folder of their own, found through TERMINFO.
class CompiledEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/glyphs-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        const std::string source = folder_ + "/entries.src";
        std::ofstream(source) << kEntries;
        const std::string command = "tic -x -o '" + folder_ + "' '" + source + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "tic could not compile the entries";
        setenv("TERMINFO", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TERMINFO");
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    const std::string kEntries =
        "glyphs-cup-string|cursor address with string parameters,\n"
        "\tcup=\\E[%p1%s;%p2%sH,\n"
        "glyphs-cup-length|cursor address taking a string's length,\n"
        "\tcup=\\E[%p1%l%d;%p2%dH,\n"
        "glyphs-cup-wide|cursor address of an absurd field width,\n"
        "\tcup=\\E[%i%p1%0999999d;%p2%dH,\n"
        "glyphs-cup-long|cursor address whose expansion is absurdly long,\n"
        "\tcup=\\E[%i%p1%64d;%p2%64dH,\n"
        "glyphs-cup-unknown-code|cursor address with a code terminfo does not define,\n"
        "\tcup=\\E[%i%p1%d;%p2%dH%z,\n"
        "glyphs-ninth|cursor address that names the ninth parameter,\n"
        "\tcup=\\E[%i%p1%d;%p2%d%p9%dH,\n"
        "glyphs-bad-others|usable cursor address, unusable column, colours, shape, clear,\n"
        "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%p1%sG, setaf=\\E[3%p1%sm, setab=\\E[4%p1%dm,\n"
        "\tcolors#8,\n"
        "\tcnorm=\\E[?25h, cvvis=\\E[?12;25h, Ss=\\E[%p1%s q, Se=\\E[2 q,\n"
        "\tclear=" +
        std::string(200, 'x') +
        ",\n"
        "glyphs-shape-steady|DECSCUSR shapes whose end is a steady block,\n"
        "\tcup=\E[%i%p1%d;%p2%dH, Ss=\E[%p1%d q, Se=\E[2 q,\n"
        "glyphs-shape-set-only|DECSCUSR shapes without an end,\n"
        "\tcup=\E[%i%p1%d;%p2%dH, Ss=\E[%p1%d q,\n"
        "glyphs-shape-own|shapes of another family, with their own end,\n"
        "\tcup=\E[%i%p1%d;%p2%dH, Ss=\E]50;Shape=%p1%d\007, Se=\E]50;Shape=0\007,\n"
        "glyphs-shape-own-end|another family's shape, ended by a DECSCUSR block,\n"
        "\tcup=\E[%i%p1%d;%p2%dH, Ss=\E]50;Shape=%p1%d\007, Se=\E[2 q,\n";

    std::string folder_;
};

TEST_F(CompiledEntries, UnusableCursorAddressIsRefusedWithAReason) {
    const struct {
        const char* term;
        const char* reason;
    } cases[] = {
        {"glyphs-cup-string", "string"},
        {"glyphs-cup-length", "string"},
        {"glyphs-cup-wide", "wide"},
        {"glyphs-cup-long", "long"},
        {"glyphs-cup-unknown-code", "does not define"},
    };
    for (const auto& c : cases) {
        Capabilities caps;
        std::string error;
        EXPECT_FALSE(platform::terminal::loadCapabilities(c.term, &caps, &error)) << c.term;
        EXPECT_NE(error.find(std::string("'") + c.term + "' has a cursor address (cup)"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The parameters past the second are given as zeros, so naming one reads 0.
TEST_F(CompiledEntries, LaterParametersReadZero) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadCapabilities("glyphs-ninth", &caps, &error)) << error;
    EXPECT_EQ(expandCapability(caps.cursorAddress, 2, 4), "\033[3;50H");
}

// An unusable column address is left out; unusable colours, cursor shape and clear are replaced
// by the ANSI forms and cvvis.
TEST_F(CompiledEntries, OtherUnusableCapabilitiesFallBack) {
    Capabilities caps;
    std::string error;
    ASSERT_TRUE(platform::terminal::loadCapabilities("glyphs-bad-others", &caps, &error)) << error;
    const Capabilities ansi = platform::terminal::ansiCapabilities();
    EXPECT_EQ(caps.columnAddress, "") << "moves within a row take cup instead";
    EXPECT_EQ(caps.foreground, ansi.foreground);
    EXPECT_EQ(caps.background, ansi.background);
    EXPECT_EQ(caps.blockCursor, "\033[?25h\033[?12;25h");
    EXPECT_EQ(caps.blockCursorEnd, "");
    EXPECT_EQ(caps.clearScreen, ansi.clearScreen);
}

// A block the program asked for ends with the user's own shape: the default shape request
// wherever the entry's shapes are of that family, else the entry's own end.
TEST_F(CompiledEntries, BlockShapeEndsWithTheUsersShape) {
    const struct {
        const char* term;
        const char* blockEnd;
    } cases[] = {
        {"glyphs-shape-steady", "\033[0 q"},
        {"glyphs-shape-set-only", "\033[0 q"},
        {"glyphs-shape-own", "\033]50;Shape=0\007"},
        {"glyphs-shape-own-end", "\033[0 q"},
    };
    for (const auto& c : cases) {
        Capabilities caps;
        std::string error;
        ASSERT_TRUE(platform::terminal::loadCapabilities(c.term, &caps, &error)) << error;
        EXPECT_EQ(caps.blockCursorEnd, c.blockEnd) << c.term;
    }
}

}  // namespace
