// The program's start-up: before main, the controlling terminal becomes the screen and the
// keyboard, and the console library fills its state from it. At exit the terminal is restored.
//
// A static initialiser: in the shared library it runs when the library loads. Nothing calls into
// this unit, so a static link names glyphs_terminal_startup (-u) to take it from the archive;
// the build's own programs link it as an object.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "conio.h"
#include "console_stdio.h"
#include "platform/device.h"
#include "terminal/terminal_device.h"
#include "text_encoding.h"

namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr int kExitNoTerminal = 1;

[[noreturn]] void failStartup(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(kExitNoTerminal);
}

class TerminalSession {
  public:
    TerminalSession() {
        int fd;
        do fd = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
        while (fd == -1 && errno == EINTR);
        if (fd == -1) {
            failStartup(std::string("cannot open the terminal ") + kTerminalPath + ": " +
                        std::strerror(errno));
        }
        std::string error;
        device_ = platform::terminal::TerminalDevice::start({fd, fd}, &error);
        if (!device_) {
            close(fd);
            failStartup(error);
        }
        platform::installDevice(device_.get());
        videoStartup();
        console::applyCodePageSetting();
        console::putStreamsOnConsole(console::streamsOnTerminal(fd));
    }

    // Static destruction runs at exit, after main has returned or exit was called. A byte left
    // waiting for the rest of a UTF-8 character is shown before the last frame.
    ~TerminalSession() {
        console::settleText();
        console::giveStreamsBack();
    }

  private:
    std::unique_ptr<platform::terminal::TerminalDevice> device_;
};

TerminalSession session;

}  // namespace

extern "C" {
extern const char glyphs_terminal_startup;
[[gnu::used]] const char glyphs_terminal_startup = 1;
}
