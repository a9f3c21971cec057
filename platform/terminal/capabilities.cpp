#include "capabilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ansi_cursor_address.h"
#include "terminfo.h"

namespace platform::terminal {
namespace {

// Ss's parameter (DECSCUSR): 2 a steady block, 0 the terminal's default.
constexpr int kSteadyBlockShape = 2;
constexpr int kDefaultShape = 0;
constexpr const char* kDefaultShapeRequest = "\033[0 q";

// A cursor shape request of the DECSCUSR family: ESC [ digits SP q.
bool isShapeRequest(const std::string& s) {
    constexpr std::size_t kIntroducer = 2, kFinal = 2;  // "ESC [" and " q"
    if (s.size() < kIntroducer + kFinal || s.compare(0, kIntroducer, "\033[") != 0 ||
        s.compare(s.size() - kFinal, kFinal, " q") != 0) {
        return false;
    }
    return std::all_of(s.begin() + kIntroducer, s.end() - kFinal,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Longer capabilities than these are no real terminal's; a broken or hostile entry is not
// allowed to make every frame huge.
constexpr std::size_t kMaxCapabilityBytes = 128;
constexpr std::size_t kMaxExpandedBytes = 64;
constexpr int kLastScreenIndex = 254;  // the last row or column of the largest screen
constexpr int kColorCount = 16;

// A parameterised capability the renderer can expand: numeric parameters only, and every
// expansion at the parameters it will get short. False with `why` set otherwise.
bool usableTemplate(const std::string& capability, std::initializer_list<std::pair<int, int>> uses,
                    std::string* why) {
    if (capability.size() > kMaxCapabilityBytes) {
        *why = "it is absurdly long";
        return false;
    }
    if (!isNumericTemplate(capability, why)) return false;
    for (const auto& [p1, p2] : uses) {
        if (expandCapability(capability, p1, p2).size() > kMaxExpandedBytes) {
            *why = "it expands absurdly long";
            return false;
        }
    }
    return true;
}

// A colour capability, tried on every colour.
bool usableColor(const std::string& capability) {
    std::string why;
    if (!usableTemplate(capability, {}, &why)) return false;
    for (int color = 0; color < kColorCount; ++color) {
        if (expandCapability(capability, color).size() > kMaxExpandedBytes) return false;
    }
    return true;
}

// A capability sent as it is; empty when the entry lacks it or it is absurdly long.
std::string plainCapability(const char* name) {
    std::string value = terminfoString(name);
    return value.size() <= kMaxCapabilityBytes ? value : std::string();
}

// The Linux console's entries: "linux" and its variants ("linux-16color", "linux-basic").
bool namesTheLinuxConsole(const char* term) {
    constexpr const char kLinux[] = "linux";
    return std::strncmp(term, kLinux, sizeof kLinux - 1) == 0;
}

}  // namespace

Capabilities ansiCapabilities() {
    // Built in one initialisation: assigning literals to the members one by one makes GCC 12
    // at -O3 warn (-Wrestrict) about the inlined copies, falsely.
    return Capabilities{
        .cursorAddress = std::string(kAnsiCursorAddress),
        .columnAddress = std::string(kAnsiColumnAddress),
        .foreground = "\033[3%p1%dm",
        .background = "\033[4%p1%dm",
        .bold = "\033[1m",
        .blink = "\033[5m",
        .resetAttributes = "\033[0m",
        .defaultColors = "\033[39;49m",
        .eraseLine = "\033[K",
        .scrollForward = "\n",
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

bool loadCapabilities(const char* term, Capabilities* caps, std::string* error) {
    if (term == nullptr) term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || !loadTerminfo(term)) {
        *caps = ansiCapabilities();
        caps->keys.linuxConsole = term != nullptr && namesTheLinuxConsole(term);
        return true;
    }
    Capabilities loaded;
    loaded.cursorAddress = terminfoString("cup");
    if (loaded.cursorAddress.empty()) {
        *error = std::string("the terminal type '") + term + "' cannot move the cursor";
        unloadTerminfo();
        return false;
    }
    std::string why;
    if (!usableTemplate(loaded.cursorAddress,
                        {{0, 0},
                         {kLastScreenIndex, kLastScreenIndex},
                         {0, kLastScreenIndex},
                         {kLastScreenIndex, 0}},
                        &why)) {
        *error = std::string("the terminal type '") + term +
                 "' has a cursor address (cup) that cannot be used: " + why;
        unloadTerminfo();
        return false;
    }
    loaded.columnAddress = terminfoString("hpa");
    if (!usableTemplate(loaded.columnAddress, {{0, 0}, {kLastScreenIndex, 0}}, &why)) {
        loaded.columnAddress.clear();
    }
    const Capabilities ansi = ansiCapabilities();
    loaded.foreground = terminfoString("setaf");
    loaded.background = terminfoString("setab");
    if (!usableColor(loaded.foreground) || !usableColor(loaded.background) ||
        loaded.foreground.empty() || loaded.background.empty()) {
        // No colour capability, or one that cannot be used: ANSI colours are the best guess on
        // anything that addresses the cursor today.
        loaded.foreground = ansi.foreground;
        loaded.background = ansi.background;
    }
    const int colors = terminfoNumber("colors");
    loaded.colors = colors >= 16 ? 16 : 8;
    loaded.bold = plainCapability("bold");
    loaded.blink = plainCapability("blink");
    loaded.resetAttributes = plainCapability("sgr0");
    if (loaded.resetAttributes.empty()) loaded.resetAttributes = ansi.resetAttributes;
    loaded.defaultColors = plainCapability("op");
    loaded.eraseLine = plainCapability("el");
    loaded.backColorErase = terminfoFlag("bce");
    loaded.scrollForward = plainCapability("ind");

    const std::string civis = plainCapability("civis");
    const std::string cnorm = plainCapability("cnorm");
    const std::string cvvis = plainCapability("cvvis");
    std::string shapeSet = terminfoString("Ss");
    if (!usableTemplate(shapeSet, {{kDefaultShape, 0}, {kSteadyBlockShape, 0}}, &why)) {
        // Without a usable shape, a block is cvvis, as on terminals without Ss.
        shapeSet.clear();
    }
    std::string shapeReset = plainCapability("Se");
    loaded.hideCursor = civis.empty() ? ansi.hideCursor : civis;
    const std::string visible = cnorm.empty() ? std::string("\033[?25h") : cnorm;
    loaded.normalCursor = visible;
    if (!shapeSet.empty()) {
        const std::string block = expandCapability(shapeSet, kSteadyBlockShape);
        // The user's own shape back, never a shape of the entry's choosing.
        if (isShapeRequest(block) || isShapeRequest(shapeReset)) {
            shapeReset = kDefaultShapeRequest;
            loaded.xtermQuestions = true;
        } else if (shapeReset.empty()) {
            shapeReset = expandCapability(shapeSet, kDefaultShape);
        }
        loaded.blockCursor = visible + block;
        loaded.blockCursorEnd = shapeReset;
    } else {
        // cnorm ends cvvis by itself.
        loaded.blockCursor = visible + cvvis;
    }
    loaded.clearScreen = plainCapability("clear");
    if (loaded.clearScreen.empty()) loaded.clearScreen = ansi.clearScreen;
    loaded.bell = plainCapability("bel");
    if (loaded.bell.empty()) loaded.bell = ansi.bell;
    loaded.bottomRightScrolls = terminfoFlag("am") && !terminfoFlag("xenl");
    loaded.keys.linuxConsole = namesTheLinuxConsole(term);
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
