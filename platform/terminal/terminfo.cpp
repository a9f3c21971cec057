#include "terminfo.h"

#include <curses.h>
#include <term.h>

#include <cctype>

namespace platform::terminal {
namespace {

// Padding ("$<5>", "$<2*/>") asks tputs for a delay made of pad characters. Capabilities are
// written as they are here, where padding would show on the screen as text, so it is dropped.
std::string withoutPadding(const char* value) {
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.' || *end == '*' ||
                   *end == '/') {
                ++end;
            }
            if (*end == '>' && end > p + 2) {
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

}  // namespace

bool loadTerminfo(const char* term, int fd) {
    int status = 0;
    // With a status pointer, setupterm reports instead of printing and exiting.
    return setupterm(term, fd, &status) == OK;
}

void unloadTerminfo() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

std::string terminfoString(const char* name) {
    // nullptr for an absent capability, (char*)-1 for a name that is not a string capability.
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

int terminfoNumber(const char* name) {
    const int value = tigetnum(name);
    return value >= 0 ? value : -1;
}

bool terminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string expandCapability(const std::string& capability, int p1, int p2) {
    if (capability.empty()) return {};
    const char* expanded = tiparm(capability.c_str(), p1, p2);
    return expanded ? expanded : std::string();
}

void appendExpanded(const std::string& capability, int p1, int p2, std::string& out) {
    if (capability.empty()) return;
    // tiparm expands into a buffer of its own, which the next call reuses.
    if (const char* expanded = tiparm(capability.c_str(), p1, p2)) out += expanded;
}

}  // namespace platform::terminal
