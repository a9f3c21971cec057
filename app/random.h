// The program's random number generator: a linear congruential generator with a fixed seed, so
// every run draws the same sequence. It lives in the program's namespace and leaves the C
// library's rand alone.
#pragma once

#include <cstdint>

namespace glyphs {

// The generator's state, 1 at load.
extern uint32_t randSeed;

// Sets the state.
void srand(uint32_t seed);
// Advances the state; returns bits 16 to 30 of it, 0 to 32767.
int rand();
// Advances the state; returns its low 31 bits, 0 to 2147483647.
long _lrand();

}  // namespace glyphs
