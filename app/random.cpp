/*
 * Both draws step the one shared state, so mixing them consumes a single sequence.
 */
#include "random.h"

namespace glyphs {
namespace {

constexpr uint32_t kMultiplier = 0x015A4E35;  // 22695477
constexpr uint32_t kIncrement = 1;

uint32_t step() { return randSeed = randSeed * kMultiplier + kIncrement; }

}  // namespace

uint32_t randSeed = 1;

void srand(uint32_t seed) { randSeed = seed; }

// From state 1 the step gives 22695478, and its upper half is 346.
int rand() { return static_cast<int>((step() >> 16) & 0x7FFF); }

long _lrand() { return static_cast<long>(step() & 0x7FFFFFFF); }

}  // namespace glyphs
