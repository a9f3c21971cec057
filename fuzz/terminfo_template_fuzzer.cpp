// Terminfo capability templates as a broken or hostile entry may hold them: whatever the check
// accepts, tiparm expands without crashing and within the bound the check promises, for any
// parameters. A string conversion let through would crash here: tiparm would read the number
// given for it as a pointer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/terminfo.h"

namespace {

// Every output conversion writes at most a 64-wide field (a sign and 64 digits at most), and
// each takes at least two bytes of the template.
constexpr std::size_t kMaxFieldBytes = 64;
constexpr std::size_t kMaxTemplateBytes = 256;

[[noreturn]] void fail(const char* what, const std::string& capability) {
    std::fprintf(stderr, "terminfo template fuzzer: %s: \"", what);
    for (const unsigned char c : capability) {
        if (c >= 0x20 && c < 0x7F) {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fprintf(stderr, "\"\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int p1 = in.ConsumeIntegral<int>();
    const int p2 = in.ConsumeIntegral<int>();
    std::string capability = in.ConsumeRandomLengthString(kMaxTemplateBytes);
    // tiparm reads a C string.
    capability.erase(std::find(capability.begin(), capability.end(), '\0'), capability.end());

    std::string why;
    if (!platform::terminal::isNumericTemplate(capability, &why)) {
        if (why.empty()) fail("refused without a reason", capability);
        return 0;
    }
    const std::string expanded = platform::terminal::expandCapability(capability, p1, p2);
    if (expanded.size() > capability.size() * kMaxFieldBytes + kMaxFieldBytes) {
        fail("an accepted template expands past its bound", capability);
    }
    return 0;
}
