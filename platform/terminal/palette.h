// The display's sixteen colours in ANSI numbering. The display counts blue as 1 and red as 4,
// ANSI the other way round; cyan and brown (yellow) swap with them. 8-15 are the bright forms.
#pragma once

#include <cstdint>

namespace platform::terminal {

inline constexpr uint8_t kAnsiOfDisplay[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr uint8_t kIntensityBit = 0x08;
inline constexpr uint8_t kBlinkBit = 0x80;

// ANSI colour 0-15 of display colour 0-15.
constexpr uint8_t ansiColorOf(uint8_t displayColor) {
    return static_cast<uint8_t>(kAnsiOfDisplay[displayColor & 7] | (displayColor & kIntensityBit));
}

constexpr uint8_t foregroundOf(uint8_t attr) { return attr & 0x0F; }
constexpr uint8_t backgroundOf(uint8_t attr) { return (attr >> 4) & 0x07; }

}  // namespace platform::terminal
