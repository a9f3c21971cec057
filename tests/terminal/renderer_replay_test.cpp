// The renderer's bytes replayed into libvterm, an independent terminal emulator: after every
// frame the emulator's screen must show exactly the written cells, in their glyphs and colours,
// and nothing where the program never wrote.
#include <gtest/gtest.h>

#include <random>

#include "emulator.h"
#include "platform/code_pages.h"
#include "screen_under_test.h"
#include "terminal/palette.h"
#include "terminal/renderer.h"

using platform::terminal::ansiCapabilities;
using platform::terminal::ansiColorOf;
using platform::terminal::Renderer;
using test_support::Emulator;
using test_support::ScreenUnderTest;

namespace {

constexpr int kColumns = 12;
constexpr int kRows = 5;

void expectSameScreen(const ScreenUnderTest& s, const Emulator& vt, int frame) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const VTermScreenCell cell = vt.cell(r, c);
            const std::size_t i = static_cast<std::size_t>(r) * kColumns + c;
            SCOPED_TRACE(::testing::Message() << "frame " << frame << " row " << r << " col " << c);
            if (!s.written[i]) {
                EXPECT_EQ(cell.chars[0], 0u) << "a cell never written was sent";
                continue;
            }
            const uint8_t code = s.screen.charAt(r, c);
            const uint8_t attr = s.screen.attrAt(r, c);
            EXPECT_EQ(cell.chars[0], static_cast<uint32_t>(platform::kCodePage437.unicodeOf(code)));
            const uint8_t fg = ansiColorOf(attr & 0x0F);
            EXPECT_EQ(Emulator::indexOf(cell.fg), fg & 7);
            EXPECT_EQ(cell.attrs.bold, (fg & 8) ? 1u : 0u);
            EXPECT_EQ(Emulator::indexOf(cell.bg), ansiColorOf((attr >> 4) & 7));
            EXPECT_EQ(cell.attrs.blink, (attr & 0x80) ? 1u : 0u);
        }
    }
}

TEST(RendererReplay, EmulatorShowsTheLogicalScreenAfterEveryFrame) {
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(ansiCapabilities(), true);
    Emulator vt(kColumns, kRows);
    std::mt19937 random(5);
    for (int frame = 0; frame < 40; ++frame) {
        // Runs of random cells, some across the end of a row, some rewriting what is there.
        for (int w = 0; w < 6; ++w) {
            const int row = static_cast<int>(random() % kRows);
            const int col = static_cast<int>(random() % kColumns);
            const int length = 1 + static_cast<int>(random() % 8);
            std::string text;
            for (int k = 0; k < length; ++k) text.push_back(static_cast<char>(random() % 256));
            s.write(row, col, text, static_cast<uint8_t>(random() % 256));
        }
        s.cursor(static_cast<int>(random() % kRows), static_cast<int>(random() % kColumns), 14);
        std::string out;
        renderer.renderFrame(s.copy(), kColumns, kRows, out);
        vt.feed(out);
        expectSameScreen(s, vt, frame);
        EXPECT_EQ(vt.cursor().row, s.screen.cursorRow());
        EXPECT_EQ(vt.cursor().col, s.screen.cursorColumn());
        if (HasFailure()) return;
    }
}

}  // namespace
