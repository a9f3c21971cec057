// The terminfo database through libtinfo. Kept to this one unit because <term.h> defines a macro
// for every capability name (columns, lines, bell, blink, ...), which would clash everywhere else.
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

// Loads the entry of `term`; false when terminfo does not know it. Only the entry is read: the
// terminal itself is not looked at (its modes and size are the device's business).
bool loadTerminfo(const char* term);
// Frees the loaded entry; expandCapability works without one.
void unloadTerminfo();

// A capability of the loaded entry; empty, -1 or false when the entry lacks it.
std::string terminfoString(const char* name);
int terminfoNumber(const char* name);
bool terminfoFlag(const char* name);

// Whether a capability template expands safely with numbers for its parameters: every % code
// is one terminfo defines, none takes a string (%s, %l: tiparm would read the number as a
// pointer) and field widths stay small. False with `why` set otherwise.
bool isNumericTemplate(std::string_view capability, std::string* why);

// A capability template with its parameters substituted (those past the second are 0). Only
// for templates isNumericTemplate accepts.
std::string expandCapability(const std::string& capability, int p1, int p2 = 0);
// The same, appended to `out` without a string of its own.
void appendExpanded(const std::string& capability, int p1, int p2, std::string& out);

}  // namespace platform::terminal
