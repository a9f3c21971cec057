/*
 * Reads the command line as pairs of a name and a value, writing each parsed value straight into
 * the caller's Options. Names not given leave their fields as they were, and a repeated name takes
 * its last value. The first pair that fails prints the usage and ends with false, with earlier
 * pairs already stored.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

bool parseInt(const char* text, int min, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Rejects empty text (end == text) and trailing characters, as in "12x". strtol saturates on
    // overflow, so the upper bound catches that too and keeps the cast to int in range.
    if (end == text || *end != '\0' || v < min || v > 1000000) return false;
    *value = static_cast<int>(v);
    return true;
}

bool parseSeconds(const char* text, double* value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Written as a negation so that "nan", which strtod accepts, fails as well.
    if (end == text || *end != '\0' || !(v > 0 && v <= 10)) return false;
    *value = v;
    return true;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // A name in last place has no value and falls through to the usage.
        bool ok = value != nullptr;
        if (ok && std::strcmp(name, "--repetitions") == 0) {
            ok = parseInt(value, 3, &options->repetitions);
        } else if (ok && std::strcmp(name, "--seconds") == 0) {
            ok = parseSeconds(value, &options->repetitionSeconds);
        } else if (ok && std::strcmp(name, "--runs") == 0) {
            ok = parseInt(value, 20, &options->programRuns);
        } else if (ok && std::strcmp(name, "--program") == 0) {
            options->program = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--repetitions N>=3] [--seconds S per repetition] "
                         "[--runs N>=20] [--program PATH]\n",
                         argv[0]);
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace bench
