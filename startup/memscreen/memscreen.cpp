// The C interface of the memory screen: one screen at a time, owned here and installed as the
// device every service call goes to.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "conio.h"
#include "conio_memscreen.h"
#include "console_stdio.h"
#include "platform/memory_screen.h"
#include "platform/screen_picture.h"
#include "platform/screen_svg.h"
#include "state.h"
#include "text_encoding.h"

namespace {

// Uninstalls the screen before freeing it, also at exit, so no service call can reach a freed
// device.
class InstalledScreen {
  public:
    ~InstalledScreen() { reset(nullptr); }

    void reset(platform::MemoryScreen* screen) {
        // The order matters for a replacement too: screen_.reset deletes the old screen at once,
        // so the new one must already be the device.
        platform::installDevice(screen);
        screen_.reset(screen);
    }
    platform::MemoryScreen* get() const { return screen_.get(); }

  private:
    std::unique_ptr<platform::MemoryScreen> screen_;
};

// The one screen behind the whole C interface. get() is null before the first install and after a
// remove, so the functions below test it before they use it.
InstalledScreen installed;

// Enter, as the keyboard gives it.
constexpr unsigned char kEnter = '\r';
constexpr unsigned char kScanEnter = 0x1C;

// A null screen counts as outside, so callers can pass installed.get() without a test of their
// own.
bool inside(const platform::MemoryScreen* screen, int row, int col) {
    return screen && row >= 0 && row < screen->rows() && col >= 0 && col < screen->columns();
}

// Copies text into buffer as a string truncated to size - 1, as snprintf does.
size_t copyOut(const std::string& text, char* buffer, size_t size) {
    // A null buffer or a size of 0 writes nothing, and the full length is still returned, so a
    // caller can measure first. "HELLO" with size 4 leaves "HEL" and returns 5.
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

}  // namespace

extern "C" {

int conio_on_terminal(void) { return 0; }

// No terminal to hand over: a child writes where it writes.
int conio_hand_over(void) { return 0; }

int conio_take_back(void) { return 0; }

// The new screen is built before the old one is touched, so when memory runs out the earlier
// screen stays installed. The device must be in place before videoStartup, which starts the
// console on it.
int memscreen_install(int columns, int rows) {
    platform::MemoryScreen* screen = nullptr;
    try {
        screen = new platform::MemoryScreen(columns, rows);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    installed.reset(screen);
    // A new keyboard too: nothing held back from the last screen's keys.
    console::heldKey = {};
    console::pendingText = {};
    // The last screen's code page is dropped before the start-up, and the setting is applied after
    // it, in the same order as on a terminal.
    console::codePage = &platform::kCodePage437;
    videoStartup();
    console::applyCodePageSetting();
    return 0;
}

void memscreen_remove(void) {
    // Both calls come while the screen is still installed: a byte left waiting for the rest of its
    // character can then still be shown on it, and the streams leave the console before its device
    // is gone.
    console::settleText();
    console::giveStreamsBack();
    installed.reset(nullptr);
}

int memscreen_columns(void) { return installed.get() ? installed.get()->columns() : 0; }

int memscreen_rows(void) { return installed.get() ? installed.get()->rows() : 0; }

int memscreen_char(int row, int col) {
    const platform::MemoryScreen* screen = installed.get();
    return inside(screen, row, col) ? screen->charAt(row, col) : -1;
}

int memscreen_attr(int row, int col) {
    const platform::MemoryScreen* screen = installed.get();
    return inside(screen, row, col) ? screen->attrAt(row, col) : -1;
}

int memscreen_cursor_row(void) { return installed.get() ? installed.get()->cursorRow() : -1; }

int memscreen_cursor_column(void) { return installed.get() ? installed.get()->cursorColumn() : -1; }

int memscreen_cursor_visible(void) {
    if (!installed.get()) return -1;
    // Visibility is read from the shape's attribute alone; any value but the hidden one counts as
    // visible.
    return installed.get()->cursorShape().attr == CURSOR_ATTR_HIDDEN ? 0 : 1;
}

size_t memscreen_row_text(int row, char* buffer, size_t size) {
    const platform::MemoryScreen* screen = installed.get();
    // Column 0 exists on every row, so testing it checks the row alone. A row outside gives an
    // empty string in buffer and a length of 0.
    return copyOut(inside(screen, row, 0) ? screen->rowText(row) : std::string(), buffer, size);
}

size_t memscreen_picture(char* buffer, size_t size) {
    const platform::MemoryScreen* screen = installed.get();
    return copyOut(screen ? platform::screenPicture(*screen) : std::string(), buffer, size);
}

int memscreen_save_svg(const char* path) {
    const platform::MemoryScreen* screen = installed.get();
    if (!screen || !path) return -1;
    // The picture is made before the file is opened, because mode "w" empties an existing file at
    // once.
    const std::string svg = platform::screenSvg(*screen);
    std::FILE* file = std::fopen(path, "w");
    if (!file) return -1;
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may fail to reach the file only at the close.
    return std::fclose(file) == 0 && written ? 0 : -1;
}

void memscreen_push_key(unsigned char key) {
    if (installed.get()) installed.get()->pushKey(key);
}

void memscreen_push_keystroke(unsigned char character, unsigned char scan_code) {
    if (installed.get()) installed.get()->pushKey(character, scan_code);
}

// "42\n" queues '4', '2' and then character 13 with scan code 0x1C. The terminating zero is not
// queued, so a key with character 0 needs memscreen_push_keystroke.
void memscreen_push_string(const char* text) {
    if (!installed.get() || text == nullptr) return;
    for (; *text; ++text) {
        if (*text == '\n') {
            installed.get()->pushKey(kEnter, kScanEnter);
        } else {
            // Where char is signed, the cast keeps codes from 128 up from turning negative.
            installed.get()->pushKey(static_cast<unsigned char>(*text));
        }
    }
}

int memscreen_install_stdio(void) {
    if (!installed.get()) return -1;
    console::putStreamsOnConsole(console::kStdin | console::kStdout);
    return 0;
}

void memscreen_remove_stdio(void) { console::giveStreamsBack(); }

void memscreen_schedule_key(unsigned char key, unsigned long polls) {
    if (installed.get()) installed.get()->scheduleKey(key, polls);
}

int memscreen_keys_waiting(void) {
    return installed.get() ? static_cast<int>(installed.get()->keysWaiting()) : 0;
}

int memscreen_beeps(void) { return installed.get() ? installed.get()->beepCount() : 0; }

int memscreen_beep(int index, unsigned* frequency, unsigned* milliseconds) {
    // Without a screen the count is 0, so every index is refused here and the pointer used below
    // is not null. Either output may be null when the caller does not want it.
    if (index < 0 || index >= memscreen_beeps()) return -1;
    const platform::MemoryScreen::Beep& beep = installed.get()->beeps()[index];
    if (frequency != nullptr) *frequency = beep.frequency;
    if (milliseconds != nullptr) *milliseconds = beep.milliseconds;
    return 0;
}

}  // extern "C"
