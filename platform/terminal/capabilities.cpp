#include "capabilities.h"

#include <cstdlib>

#include "ansi_cursor_address.h"
#include "terminfo.h"

namespace platform::terminal {
namespace {

// Ss's parameter (DECSCUSR): 2 a steady block, 0 the terminal's default.
constexpr int kSteadyBlockShape = 2;
constexpr int kDefaultShape = 0;

}  // namespace

Capabilities ansiCapabilities() {
    // Built in one initialisation: assigning literals to the members one by one makes GCC 12
    // at -O3 warn (-Wrestrict) about the inlined copies, falsely.
    return Capabilities{
        .cursorAddress = std::string(kAnsiCursorAddress),
        .foreground = "\033[3%p1%dm",
        .background = "\033[4%p1%dm",
        .bold = "\033[1m",
        .blink = "\033[5m",
        .resetAttributes = "\033[0m",
        .hideCursor = "\033[?25l",
        .normalCursor = "\033[?25h",
        .blockCursor = "\033[?25h\033[2 q",
        .blockCursorEnd = "\033[0 q",
        .clearScreen = "\033[H\033[2J",
        .bell = "\a",
        .colors = 8,
        // The key decoder knows the common xterm/VT forms for every terminal.
        .keys = {},
    };
}

bool loadCapabilities(const char* term, int fd, Capabilities* caps, std::string* error) {
    if (term == nullptr) term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || !loadTerminfo(term, fd)) {
        *caps = ansiCapabilities();
        return true;
    }
    Capabilities loaded;
    loaded.cursorAddress = terminfoString("cup");
    if (loaded.cursorAddress.empty()) {
        *error = std::string("the terminal type '") + term + "' cannot move the cursor";
        unloadTerminfo();
        return false;
    }
    const Capabilities ansi = ansiCapabilities();
    loaded.foreground = terminfoString("setaf");
    loaded.background = terminfoString("setab");
    if (loaded.foreground.empty() || loaded.background.empty()) {
        // No colour capability: ANSI colours are the best guess on anything that addresses
        // the cursor today.
        loaded.foreground = ansi.foreground;
        loaded.background = ansi.background;
    }
    const int colors = terminfoNumber("colors");
    loaded.colors = colors >= 16 ? 16 : 8;
    loaded.bold = terminfoString("bold");
    loaded.blink = terminfoString("blink");
    loaded.resetAttributes = terminfoString("sgr0");
    if (loaded.resetAttributes.empty()) loaded.resetAttributes = ansi.resetAttributes;

    const std::string civis = terminfoString("civis");
    const std::string cnorm = terminfoString("cnorm");
    const std::string cvvis = terminfoString("cvvis");
    const std::string shapeSet = terminfoString("Ss");
    std::string shapeReset = terminfoString("Se");
    loaded.hideCursor = civis.empty() ? ansi.hideCursor : civis;
    const std::string visible = cnorm.empty() ? std::string("\033[?25h") : cnorm;
    loaded.normalCursor = visible;
    if (!shapeSet.empty()) {
        if (shapeReset.empty()) shapeReset = expandCapability(shapeSet, kDefaultShape);
        loaded.blockCursor = visible + expandCapability(shapeSet, kSteadyBlockShape);
        loaded.blockCursorEnd = shapeReset;
    } else {
        // cnorm ends cvvis by itself.
        loaded.blockCursor = visible + cvvis;
    }
    loaded.clearScreen = terminfoString("clear");
    if (loaded.clearScreen.empty()) loaded.clearScreen = ansi.clearScreen;
    loaded.bell = terminfoString("bel");
    if (loaded.bell.empty()) loaded.bell = ansi.bell;
    loaded.bottomRightScrolls = terminfoFlag("am") && !terminfoFlag("xenl");
    for (const std::string& name : keyCapabilityNames()) {
        std::string bytes = terminfoString(name.c_str());
        if (!bytes.empty()) loaded.keys.strings.push_back({name, std::move(bytes)});
    }
    *caps = loaded;
    // Everything is copied out; tiparm needs no loaded terminal.
    unloadTerminfo();
    return true;
}

}  // namespace platform::terminal
