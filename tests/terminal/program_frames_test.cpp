// What a user sees of programs on a pseudo-terminal, replayed through libvterm: every frame of
// the glyph program is its picture after some number of glyphs, that number never going back;
// a clear-and-redraw loop shows no half-drawn picture whatever paces it; text and words stored
// in the video buffer show while the program sleeps; scrolled text ends exactly on the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "emulator.h"
#include "program_on_terminal.h"
#include "pseudo_terminal.h"
#include "replayed_frames.h"

using test_support::Emulator;
using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;
using test_support::readOnce;
using test_support::ReplayedFrames;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kGlyphs = GLYPHS_PATH;
constexpr const char* kProbe = FRAMES_PROBE_PATH;
constexpr const char* kScroll = SCROLL_PATH;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// The text of row `row` as the emulator shows it, cells never written as spaces, without the
// spaces at its end; a character beyond ASCII as '?'.
std::string rowText(const Emulator& vt, int row) {
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
        const uint32_t c = vt.cell(row, col).chars[0];
        text.push_back(c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?');
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The glyph program's picture after n glyphs, worked out from its generator's sequence (state ×
// 22695477 + 1, bits 16 to 30, seed 1; draws glyph, colour, column, row) on a plain array, and
// compared with a screen as the emulator shows it cell by cell, kept up to date as it goes.
class GlyphPicture {
  public:
    static constexpr int kPaintedColumns = 79;
    static constexpr int kPaintedRows = 24;

    // Takes in the screen shown; false when something outside the painted cells is not blank.
    bool look(const Emulator& vt) {
        mismatches_ = 0;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const Cell seen = cellShown(vt, r, c);
                if (r >= kPaintedRows || c >= kPaintedColumns) {
                    if (seen.glyph != 0) return false;
                    continue;
                }
                seen_[r][c] = seen;
                mismatches_ += !(seen == painted_[r][c]);
            }
        }
        return true;
    }

    // Paints on until the picture is the one looked at, at most up to `limit` glyphs; false
    // when it never is.
    bool paintUntilSame(uint64_t limit) {
        closest_ = mismatches_;
        while (mismatches_ != 0) {
            if (glyphs_ >= limit) return false;
            paintOne();
            closest_ = std::min(closest_, mismatches_);
        }
        return true;
    }

    // The fewest cells that differed on the way, for a picture never reached.
    int closest() const { return closest_; }

    uint64_t glyphs() const { return glyphs_; }

  private:
    struct Cell {
        uint32_t glyph = 0;  // 0: blank
        int colour = 0;      // 0 to 15 in ANSI order, for a glyph
        bool operator==(const Cell& o) const {
            return glyph == o.glyph && (glyph == 0 || colour == o.colour);
        }
    };

    static Cell cellShown(const Emulator& vt, int r, int c) {
        const VTermScreenCell cell = vt.cell(r, c);
        Cell seen;
        if (cell.chars[0] == 0 || cell.chars[0] == ' ') return seen;
        seen.glyph = cell.chars[0];
        // Bright colours as 8 to 15 or as bold 0 to 7; the default colour is light grey.
        const int index = Emulator::indexOf(cell.fg);
        seen.colour = index < 0 ? 7 : index;
        if (seen.colour < 8 && cell.attrs.bold) seen.colour += 8;
        return seen;
    }

    int draw() {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

    void paintOne() {
        // Codes 1 to 4 are ☺ ☻ ♥ ♦; the colours come in the old order (blue before red).
        static constexpr uint32_t kGlyphOf[] = {0x263A, 0x263B, 0x2665, 0x2666};
        static constexpr int kAnsiOf[] = {0, 4, 2, 6, 1, 5, 3, 7};
        const int glyph = draw() % 4;
        const int colour = draw() % 16;
        const int col = draw() % kPaintedColumns;
        const int row = draw() % kPaintedRows;
        Cell& cell = painted_[row][col];
        mismatches_ -= !(cell == seen_[row][col]);
        cell = {kGlyphOf[glyph], kAnsiOf[colour & 7] + (colour & 8)};
        mismatches_ += !(cell == seen_[row][col]);
        ++glyphs_;
    }

    uint32_t state_ = 1;
    uint64_t glyphs_ = 0;
    int mismatches_ = 0;
    int closest_ = 0;
    Cell painted_[kPaintedRows][kPaintedColumns];
    Cell seen_[kPaintedRows][kPaintedColumns];
};

TEST(ProgramFrames, EachGlyphFrameIsThePictureAfterSomeGlyphsNeverGoingBack) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kGlyphs});
    Emulator vt(kColumns, kRows);
    ReplayedFrames frames(vt);
    GlyphPicture picture;
    const auto start = Clock::now();
    int frameCount = 0, paintedFrames = 0;
    std::string failure;
    // Only what came before the key: the ending clears the screen.
    while (Clock::now() - start < 400ms && failure.empty()) {
        const std::string bytes = readOnce(pty.master(), 50ms);
        // No painter is faster than a glyph a nanosecond: the search stops there.
        const auto limit = static_cast<uint64_t>((Clock::now() - start).count());
        frames.feed(bytes, [&] {
            if (!failure.empty()) return;
            ++frameCount;
            const uint64_t before = picture.glyphs();
            if (!picture.look(vt)) {
                failure = "frame " + std::to_string(frameCount) + " has a cell outside the picture";
            } else if (!picture.paintUntilSame(limit)) {
                failure = "frame " + std::to_string(frameCount) + " is no picture after " +
                          std::to_string(before) + " glyphs or more: at best " +
                          std::to_string(picture.closest()) + " cells differ, at " +
                          std::to_string(picture.glyphs()) + " glyphs";
            } else if (picture.glyphs() > before) {
                ++paintedFrames;
            }
        });
    }
    pty.type(" ");
    ASSERT_TRUE(program.waitWhileReading());
    EXPECT_EQ(failure, "");
    EXPECT_GE(paintedFrames, 5) << "of " << frameCount << " frames";
}

// Waits for a line on the probe's standard error: the monotonic clock's time before its sleep.
Clock::time_point timeBeforeSleep(ProgramOnTerminal& program) {
    std::string said;
    test_support::eventually([&] {
        said += program.errors();
        return said.find('\n') != std::string::npos;
    });
    long long nanoseconds = 0;
    if (std::sscanf(said.c_str(), "%lld", &nanoseconds) != 1) return {};
    return Clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

// Reads and replays until `shown` holds for the emulator; the time of the read that made it so.
bool readUntilShown(PseudoTerminal& pty, Emulator& vt,
                    const std::function<bool(const Emulator&)>& shown, Clock::time_point* when) {
    const auto giveUp = Clock::now() + 10s;
    while (Clock::now() < giveUp) {
        const std::string bytes = readOnce(pty.master(), 10ms);
        vt.feed(bytes);
        if (!bytes.empty() && shown(vt)) {
            *when = Clock::now();
            return true;
        }
    }
    return false;
}

// Text written before a sleep, and a word stored straight into the video buffer (cells no call
// wrote) before a sleep: each is on the screen within half a second, while the program sleeps.
TEST(ProgramFrames, WhatIsWrittenBeforeASleepShowsDuringIt) {
    const struct {
        const char* what;
        int row;
        const char* text;
    } cases[] = {
        {"text", 0, "shown before the sleep"},
        {"buffer", 3, "          WORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PseudoTerminal pty(kColumns, kRows);
        ProgramOnTerminal program(pty, {kProbe, c.what});
        Emulator vt(kColumns, kRows);
        Clock::time_point seen{};
        const bool shown = readUntilShown(
            pty, vt, [&](const Emulator& e) { return rowText(e, c.row) == c.text; }, &seen);
        const Clock::time_point sleeping = timeBeforeSleep(program);
        ASSERT_TRUE(program.waitWhileReading());
        ASSERT_TRUE(shown) << "row " << c.row << " never showed \"" << c.text << "\"";
        ASSERT_NE(sleeping, Clock::time_point{}) << "the probe did not say when it slept";
        EXPECT_LT(seen - sleeping, 500ms)
            << "shown " << std::chrono::duration<double, std::milli>(seen - sleeping).count()
            << " ms into the sleep";
    }
}

class RedrawLoop : public ::testing::TestWithParam<const char*> {};

// clrscr, 20 rows with work between them, a pause: whatever makes the pause, the terminal shows
// only whole pictures, never going back, and at last the final one. A picture half drawn may
// show only where the probe was off the CPU in the middle of drawing it, long enough for the
// screen to stand still as if it paused.
TEST_P(RedrawLoop, ShowsNoHalfDrawnPicture) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kProbe, "redraw", GetParam()});
    Emulator vt(kColumns, kRows);
    ReplayedFrames frames(vt);
    constexpr int kLast = 39;
    int shownPicture = -1, frameCount = 0;
    std::string failure;
    std::map<int, std::string> halfDrawn;  // by picture, the first such frame
    std::set<int> pictures;
    // The picture whole on the screen, or -1.
    const auto wholePicture = [&] {
        int picture = -1;
        for (int r = 0; r < kRows; ++r) {
            const std::string text = rowText(vt, r);
            int k = -1, row = -1;
            char rest[32] = "";
            if (r >= 20 ? !text.empty()
                        : std::sscanf(text.c_str(), "frame %d row %d of the %31s", &k, &row,
                                      rest) != 3 ||
                              row != r + 1 || std::string(rest) != "picture" ||
                              (picture >= 0 && k != picture)) {
                return -1;
            }
            if (r < 20) picture = k;
        }
        return picture;
    };
    // Between two short frames that came in one read, the first one's picture is on the screen.
    const auto passing = [&] {
        const int picture = wholePicture();
        if (picture >= 0) pictures.insert(picture);
    };
    const auto giveUp = Clock::now() + 20s;
    while (failure.empty() && shownPicture < kLast && Clock::now() < giveUp) {
        frames.feed(
            readOnce(pty.master(), 50ms),
            [&] {
                if (!failure.empty()) return;
                ++frameCount;
                int picture = -1;
                bool whole = true, blank = true;
                for (int r = 0; r < kRows; ++r) {
                    const std::string text = rowText(vt, r);
                    blank = blank && text.empty();
                    if (r >= 20) {
                        whole = whole && text.empty();
                        continue;
                    }
                    int k = -1, row = -1;
                    char rest[32] = "";
                    if (std::sscanf(text.c_str(), "frame %d row %d of the %31s", &k, &row, rest) !=
                            3 ||
                        row != r + 1 || std::string(rest) != "picture" ||
                        (picture >= 0 && k != picture)) {
                        whole = false;
                    }
                    if (picture < 0) picture = k;
                }
                // Before the first picture the screen may be blank; never after it.
                if (blank && shownPicture < 0) return;
                std::string screen;
                for (int r = 0; r < 21; ++r) screen += "\n  |" + rowText(vt, r);
                if (!whole) {
                    // Blank, it is the next picture just begun.
                    const int drawing = picture >= 0 ? picture : shownPicture + 1;
                    halfDrawn.emplace(drawing, "frame " + std::to_string(frameCount) +
                                                   " is half drawn:" + screen);
                } else if (picture < shownPicture) {
                    failure = "frame " + std::to_string(frameCount) + " goes back:" + screen;
                } else {
                    shownPicture = picture;
                    pictures.insert(picture);
                }
            },
            passing);
    }
    pty.type(" ");
    ASSERT_TRUE(program.waitWhileReading());
    EXPECT_EQ(failure, "");
    EXPECT_EQ(shownPicture, kLast) << "the last picture never showed";
    // Each pause is longer than a frame: a wait in delay sends the picture at once, a kbhit
    // when a frame is due, and a screen still for a millisecond is sent while the program
    // sleeps, so none of them is left out.
    EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kLast + 1))
        << "pictures left out: " << kLast + 1 - static_cast<int>(pictures.size());
    const std::string said = program.errors();
    for (const auto& [picture, frame] : halfDrawn) {
        const bool stalled =
            said.find("stalled " + std::to_string(picture) + "\n") != std::string::npos;
        EXPECT_TRUE(stalled) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(PacedBy, RedrawLoop, ::testing::Values("delay", "kbhit", "usleep"));

// 100,000 lines scrolled through the screen: the last 24 of them are on it, exactly, above the
// empty row the cursor is on.
TEST(ProgramFrames, ScrolledTextEndsExactlyOnTheScreen) {
    PseudoTerminal pty(kColumns, kRows);
    ProgramOnTerminal program(pty, {kScroll, "100000"});
    ASSERT_TRUE(program.waitWhileReading());
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
        << "status " << program.status();
    Emulator vt(kColumns, kRows);
    vt.feed(program.output());
    for (int r = 0; r < kRows - 1; ++r) {
        char line[64];
        std::snprintf(line, sizeof line, "line %d of the scrolling text", 100000 - 24 + r);
        EXPECT_EQ(rowText(vt, r), line) << "row " << r;
    }
    EXPECT_EQ(rowText(vt, kRows - 1), "");
}

}  // namespace
