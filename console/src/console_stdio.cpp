// The C standard streams on the console. Each is a stream of the C library's own kind
// (fopencookie) put in place of stdin, stdout or stderr, which glibc keeps as assignable
// variables; the original streams are kept to be given back. Output streams are unbuffered, so
// each printf or puts reaches the writer before it returns, in order with the console's own
// output. What bypasses the streams (write(1, ...)) is not seen.
#include "console_stdio.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "line_editor.h"
#include "state.h"

namespace console {
namespace {

constexpr int kTabWidth = 8;
constexpr std::size_t kRunCapacity = 128;
// Standard input's longest line, as a terminal's own line discipline has it.
constexpr int kLineCapacity = 4095;

// Text-mode output: a line feed becomes carriage return and line feed, a tab spaces up to the
// next multiple of kTabWidth columns from the window's left edge.
ssize_t writeToConsole(void*, const char* bytes, std::size_t size) {
    char run[kRunCapacity];
    std::size_t length = 0;
    auto handOver = [&] {
        if (length > 0) __cputn(run, static_cast<unsigned>(length), 0);
        length = 0;
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (length + 2 > kRunCapacity) handOver();
        if (bytes[i] == '\n') {
            run[length++] = '\r';
            run[length++] = '\n';
        } else if (bytes[i] == '\t') {
            handOver();
            const int column = _wherex() - _video.winLeft;
            const int spaces = kTabWidth - (column > 0 ? column : 0) % kTabWidth;
            __cputn("        ", static_cast<unsigned>(spaces), 0);
        } else {
            run[length++] = bytes[i];
        }
    }
    handOver();
    return static_cast<ssize_t>(size);
}

// The line typed last and how much of it has been read.
char line[kLineCapacity + 1];
int lineLength = 0;
int lineRead = 0;

// A line typed with echo, ending in a line feed; 0 (end of file) for Ctrl+D on an empty line or
// when no key can come.
ssize_t readFromConsole(void*, char* buffer, std::size_t size) {
    if (lineRead == lineLength) {
        LineEnd end;
        lineLength = readLine(line, kLineCapacity, {.endOfFileKey = true, .echoEnter = true}, &end);
        if (end == LineEnd::kEnter) line[lineLength++] = '\n';
        lineRead = 0;
    }
    const std::size_t count = std::min(size, static_cast<std::size_t>(lineLength - lineRead));
    std::memcpy(buffer, line + lineRead, count);
    lineRead += static_cast<int>(count);
    return static_cast<ssize_t>(count);
}

struct Replaced {
    std::FILE* original = nullptr;
    std::FILE* console = nullptr;
    bool open = false;  // false once the console stream is closed, by anyone
};
Replaced input, output, error;

// The stream's cookie is its record: a program that closes stdout itself closes it for good.
int closeConsoleStream(void* cookie) {
    static_cast<Replaced*>(cookie)->open = false;
    return 0;
}

std::FILE* openOutput(Replaced& replaced) {
    std::FILE* stream =
        fopencookie(&replaced, "w",
                    cookie_io_functions_t{nullptr, writeToConsole, nullptr, closeConsoleStream});
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

std::FILE* openInput(Replaced& replaced) {
    return fopencookie(
        &replaced, "r",
        cookie_io_functions_t{readFromConsole, nullptr, nullptr, closeConsoleStream});
}

// Puts a console stream in place of the standard stream `standard`.
void replace(std::FILE*& standard, Replaced& replaced, std::FILE* console) {
    if (console == nullptr) return;
    std::fflush(standard);
    replaced = {standard, console, true};
    standard = console;
}

void giveBack(std::FILE*& standard, Replaced& replaced) {
    if (replaced.console == nullptr) return;
    if (standard == replaced.console) standard = replaced.original;
    if (replaced.open) std::fclose(replaced.console);
    replaced = {};
}

// The device number of the terminal itself: /dev/tty has a number of its own, so where the
// terminal can tell its own (TIOCGDEV), that is taken. Asked first, as a terminal mostly can:
// one system call for each descriptor.
bool terminalDevice(int fd, unsigned* device) {
    if (ioctl(fd, TIOCGDEV, device) == 0) return true;
    if (!isatty(fd)) return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    *device = static_cast<unsigned>(status.st_rdev);
    return true;
}

}  // namespace

int streamsOnTerminal(int terminalFd) {
    unsigned terminal;
    if (!terminalDevice(terminalFd, &terminal)) return 0;
    int streams = 0;
    const int descriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int flags[] = {kStdin, kStdout, kStderr};
    for (int i = 0; i < 3; ++i) {
        unsigned device;
        if (terminalDevice(descriptors[i], &device) && device == terminal) streams |= flags[i];
    }
    return streams;
}

int putStreamsOnConsole(int streams) {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    if ((streams & kStdin) && input.console == nullptr) {
        in = openInput(input);
        replace(stdin, input, in);
    }
    if ((streams & kStdout) && output.console == nullptr) {
        out = openOutput(output);
        replace(stdout, output, out);
    }
    if ((streams & kStderr) && error.console == nullptr) {
        err = openOutput(error);
        replace(stderr, error, err);
    }
    bindCxxStreams(in, out, err);
    return (input.console ? kStdin : 0) | (output.console ? kStdout : 0) |
           (error.console ? kStderr : 0);
}

void giveStreamsBack() {
    unbindCxxStreams();
    giveBack(stdin, input);
    giveBack(stdout, output);
    giveBack(stderr, error);
    lineLength = lineRead = 0;
}

}  // namespace console
