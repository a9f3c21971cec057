// The program's start-up: before main, the controlling terminal becomes the screen and the
// keyboard, and the console library fills its state from it. At exit the terminal is restored.
//
// Without a terminal to run on (no controlling terminal, as under cron or setsid, or one that
// cannot address the cursor, TERM=dumb) the program runs all the same: the console is a memory
// screen of COLUMNS x LINES (80 x 25 by default) whose keys are the bytes of standard input, and
// the text the program writes through the console goes on to standard output as it is written.
// The standard streams are left as they are.
//
// A static initialiser: in the shared library it runs when the library loads. Nothing calls into
// this unit, so a static link names glyphs_terminal_startup (-u) to take it from the archive;
// the build's own programs link it as an object.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "conio.h"
#include "console_stdio.h"
#include "platform/byte_keyboard_screen.h"
#include "platform/device.h"
#include "terminal/terminal_device.h"
#include "text_copy.h"
#include "text_encoding.h"

namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;

// A screen size from the environment, as the shell sets COLUMNS and LINES; `fallback` when the
// variable is unset or not a positive number. Clamped to the largest screen.
int sizeFromEnvironment(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return fallback;
    char* end = nullptr;
    const long size = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || size < 1) return fallback;
    return static_cast<int>(std::min<long>(size, platform::ScreenBuffer::kMaxSize));
}

// The console's text, as plain text, in order with what the program prints itself.
void copyToStandardOutput(const char* text, std::size_t count) {
    std::fwrite(text, 1, count, stdout);
}

class ConsoleSession {
  public:
    ConsoleSession() {
        if (!startOnTerminal()) startWithoutTerminal();
    }

    // Static destruction runs at exit, after main has returned or exit was called. A byte left
    // waiting for the rest of a UTF-8 character is shown before the last frame.
    ~ConsoleSession() {
        console::settleText();
        if (terminal_) console::giveStreamsBack();
        console::copyWrittenTextTo(nullptr);
        // The terminal device uninstalls itself; the plain screen is taken away before it goes.
        if (plain_) platform::installDevice(nullptr);
    }

    bool onTerminal() const { return terminal_ != nullptr; }

    // Without a terminal the console's copy of its text waits in stdout's buffer: it goes out
    // before a child writes to the same descriptor.
    bool handOver() {
        // The child is a pause too: the last frame shows a byte left waiting, where it was written.
        console::settleText();
        if (!terminal_) return std::fflush(stdout) == 0;
        return terminal_->handOver();
    }
    bool takeBack() { return !terminal_ || terminal_->takeBack(); }

  private:
    bool startOnTerminal() {
        int fd;
        do fd = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
        while (fd == -1 && errno == EINTR);
        if (fd == -1) return false;
        std::string error;
        platform::terminal::TerminalDevice::Options options;
        options.inputFd = options.outputFd = fd;
        options.path = kTerminalPath;
        options.askCursorPosition = true;
        terminal_ = platform::terminal::TerminalDevice::start(options, &error);
        if (!terminal_) {
            close(fd);
            return false;
        }
        platform::installDevice(terminal_.get());
        videoStartup();
        // Standard error on the console first: a refused CONIO_CODEPAGE is said at the cursor,
        // and the program's text follows it instead of being written over it.
        console::putStreamsOnConsole(console::streamsOnTerminal(fd));
        console::applyCodePageSetting();
        return true;
    }

    void startWithoutTerminal() {
        plain_ = std::make_unique<platform::ByteKeyboardScreen>(
            stdin, sizeFromEnvironment("COLUMNS", kDefaultColumns),
            sizeFromEnvironment("LINES", kDefaultRows));
        platform::installDevice(plain_.get());
        videoStartup();
        console::applyCodePageSetting();
        console::copyWrittenTextTo(copyToStandardOutput);
    }

    std::unique_ptr<platform::terminal::TerminalDevice> terminal_;
    std::unique_ptr<platform::ByteKeyboardScreen> plain_;
};

ConsoleSession session;

}  // namespace

extern "C" {
extern const char glyphs_terminal_startup;
[[gnu::used]] const char glyphs_terminal_startup = 1;

int conio_on_terminal(void) { return session.onTerminal() ? 1 : 0; }

int conio_hand_over(void) { return session.handOver() ? 0 : -1; }

int conio_take_back(void) { return session.takeBack() ? 0 : -1; }
}
