// The C++ standard streams on the console. The run-time binds cin, cout, cerr and clog to the C
// streams that stdin, stdout and stderr are when it first initialises them, which may come
// before the console's start-up (a program's own static initialisers can run first), so each
// is given a buffer over the console's C stream of its own: the run-time's stdio_sync_filebuf,
// which reads and writes that stream directly, keeping C and C++ output in order.
#include <ext/stdio_sync_filebuf.h>
#include <iostream>
#include <optional>

#include "console_stdio.h"

namespace console {
namespace {

using StdioBuffer = __gnu_cxx::stdio_sync_filebuf<char>;

struct Rebound {
    std::optional<StdioBuffer> buffer;
    std::streambuf* original = nullptr;
    std::streambuf* originalLog = nullptr;  // clog, beside cerr
};
Rebound in, out, err;

void rebind(Rebound& rebound, std::FILE* stream, std::ios& standard, std::ios* log = nullptr) {
    if (stream == nullptr || rebound.buffer) return;
    rebound.buffer.emplace(stream);
    rebound.original = standard.rdbuf(&*rebound.buffer);
    if (log != nullptr) rebound.originalLog = log->rdbuf(&*rebound.buffer);
}

void restore(Rebound& rebound, std::ios& standard, std::ios* log = nullptr) {
    if (!rebound.buffer) return;
    standard.rdbuf(rebound.original);
    if (log != nullptr) log->rdbuf(rebound.originalLog);
    rebound.buffer.reset();
}

}  // namespace

void bindCxxStreams(std::FILE* input, std::FILE* output, std::FILE* error) {
    // The standard streams exist from here on, whichever initialiser runs first.
    static std::ios_base::Init initialised;
    rebind(out, output, std::cout);
    rebind(err, error, std::cerr, &std::clog);
    rebind(in, input, std::cin);
}

void unbindCxxStreams() {
    std::cout.flush();
    restore(out, std::cout);
    restore(err, std::cerr, &std::clog);
    restore(in, std::cin);
}

}  // namespace console
