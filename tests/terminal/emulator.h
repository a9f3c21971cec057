// libvterm as an independent terminal for tests: bytes go in, its screen and cursor come out.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class Emulator {
  public:
    Emulator(int columns, int rows, bool utf8 = true) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
            if (prop == VTERM_PROP_CURSORVISIBLE) {
                static_cast<Emulator*>(self)->cursorVisible_ = value->boolean != 0;
            }
            return 1;
        };
        callbacks_.sb_pushline = [](int columns, const VTermScreenCell* cells, void* self) {
            static_cast<Emulator*>(self)->pushed_.emplace_back(cells, cells + columns);
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }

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

    bool cursorVisible() const { return cursorVisible_; }

    // The lines the emulator scrolled off its top into its scrollback, oldest first.
    const std::vector<std::vector<VTermScreenCell>>& scrollback() const { return pushed_; }
    // One of them as text (a cell with no character is a blank), trailing blanks cut.
    std::string scrollbackText(std::size_t line) const {
        std::string text;
        for (const VTermScreenCell& cell : pushed_[line]) {
            text.push_back(cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]));
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    // The palette index of a colour, -1 when it is not an indexed colour.
    static int indexOf(const VTermColor& color) {
        return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool cursorVisible_ = true;
    std::vector<std::vector<VTermScreenCell>> pushed_;
};

}  // namespace test_support
