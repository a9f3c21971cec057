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

// A field wider than this is no terminal's need, and would make an expansion absurdly long.
constexpr int kMaxFieldWidth = 64;
// tparm's parameters are %p1 to %p9.
constexpr int kParameterCount = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A number of a field's width or precision at `p`, moving past it; false when it is too large.
bool skipFieldNumber(std::string_view t, std::size_t& p) {
    int value = 0;
    while (p < t.size() && isDigit(t[p])) {
        value = value * 10 + (t[p++] - '0');
        if (value > kMaxFieldWidth) return false;
    }
    return true;
}

}  // namespace

bool isNumericTemplate(std::string_view t, std::string* why) {
    const auto refuse = [&](const char* what) {
        *why = what;
        return false;
    };
    for (std::size_t p = 0; p < t.size(); ++p) {
        if (t[p] != '%') continue;
        if (++p == t.size()) return refuse("a template ends in %");
        const char code = t[p];
        switch (code) {
            case 's':
            case 'l':
                return refuse("a parameter is used as a string");
            case 'p':
                if (++p == t.size() || t[p] < '1' || t[p] > '0' + kParameterCount) {
                    return refuse("a parameter number outside 1 to 9");
                }
                continue;
            case 'P':
            case 'g':
                if (++p == t.size() || !isLetter(t[p])) return refuse("a variable without a name");
                continue;
            case '\'':
                // %'c': a character constant.
                if (p + 2 >= t.size() || t[p + 2] != '\'') return refuse("an unclosed %'c'");
                p += 2;
                continue;
            case '{': {
                // %{nn}: an integer constant.
                const std::size_t close = t.find('}', p);
                if (close == std::string_view::npos) return refuse("an unclosed %{");
                for (std::size_t i = p + 1; i < close; ++i) {
                    if (!isDigit(t[i])) return refuse("%{ } holds no number");
                }
                p = close;
                continue;
            }
            default:
                break;
        }
        // Arithmetic, logic, comparisons, %i and the conditional take no operand.
        if (std::string_view("%+-*/m&|^=<>AO!~i?te;").find(code) != std::string_view::npos) {
            continue;
        }
        // An output conversion: %[[:]flags][width[.precision]][cdoxX].
        if (t[p] == ':') ++p;
        while (p < t.size() && std::string_view("-+# ").find(t[p]) != std::string_view::npos) ++p;
        if (!skipFieldNumber(t, p)) return refuse("a field absurdly wide");
        if (p < t.size() && t[p] == '.') {
            ++p;
            if (!skipFieldNumber(t, p)) return refuse("a precision absurdly large");
        }
        if (p == t.size()) return refuse("a conversion without its letter");
        if (t[p] == 's') return refuse("a parameter is used as a string");
        if (std::string_view("cdoxX").find(t[p]) == std::string_view::npos) {
            return refuse("a % code terminfo does not define");
        }
    }
    return true;
}

bool loadTerminfo(const char* term) {
    int status = 0;
    // With a status pointer, setupterm reports instead of printing and exiting. Given no
    // terminal (-1), it neither reads the terminal's modes nor asks its size.
    return setupterm(term, -1, &status) == OK;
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
    // All nine, so a template that names a later one reads a zero, not whatever the call left.
    const char* expanded = tiparm(capability.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
    return expanded ? expanded : std::string();
}

void appendExpanded(const std::string& capability, int p1, int p2, std::string& out) {
    if (capability.empty()) return;
    // tiparm expands into a buffer of its own, which the next call reuses.
    if (const char* expanded = tiparm(capability.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0)) {
        out += expanded;
    }
}

}  // namespace platform::terminal
