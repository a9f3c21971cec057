// The renderer's bytes replayed into libvterm, an independent terminal emulator: after every
// frame the emulator's screen must show exactly the written cells, in their glyphs and colours,
// and nothing where the program never wrote.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>

#include "screen_under_test.h"
#include "terminal/cp437.h"
#include "terminal/palette.h"
#include "terminal/renderer.h"

using platform::terminal::ansiCapabilities;
using platform::terminal::ansiColorOf;
using platform::terminal::Renderer;
using platform::terminal::unicodeOf;
using test_support::ScreenUnderTest;

namespace {

constexpr int kColumns = 12;
constexpr int kRows = 5;

class Emulator {
  public:
    Emulator() : vt_(vterm_new(kRows, kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        return cell;
    }

    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

int indexOf(const VTermColor& color) {
    return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1;
}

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
            EXPECT_EQ(cell.chars[0], static_cast<uint32_t>(unicodeOf(code)));
            const uint8_t fg = ansiColorOf(attr & 0x0F);
            EXPECT_EQ(indexOf(cell.fg), fg & 7);
            EXPECT_EQ(cell.attrs.bold, (fg & 8) ? 1u : 0u);
            EXPECT_EQ(indexOf(cell.bg), ansiColorOf((attr >> 4) & 7));
            EXPECT_EQ(cell.attrs.blink, (attr & 0x80) ? 1u : 0u);
        }
    }
}

TEST(RendererReplay, EmulatorShowsTheLogicalScreenAfterEveryFrame) {
    ScreenUnderTest s(kColumns, kRows);
    Renderer renderer(ansiCapabilities(), true);
    Emulator vt;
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
        renderer.renderFrame(s.screen, s.written.data(), kColumns, kRows, out);
        vt.feed(out);
        expectSameScreen(s, vt, frame);
        EXPECT_EQ(vt.cursor().row, s.screen.cursorRow());
        EXPECT_EQ(vt.cursor().col, s.screen.cursorColumn());
        if (HasFailure()) return;
    }
}

}  // namespace
