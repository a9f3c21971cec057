// The painter's generator, stepped here to count how far it has gone: the terminal benchmark
// stops the painter with a real key at a time, not after a number of glyphs, and learns the
// number of glyphs from the generator's state (four steps a glyph).
#pragma once

#include <cstdint>

namespace bench {

// The generator's formula (state = state × 22695477 + 1, modulo 2^32).
constexpr uint32_t kGeneratorMultiplier = 22695477;
constexpr uint32_t kGeneratorIncrement = 1;

constexpr uint32_t nextGeneratorState(uint32_t state) {
    return state * kGeneratorMultiplier + kGeneratorIncrement;
}

// Steps that lead from state `from` to state `to`; the period is 2^32, so there is always a
// count below it.
uint64_t generatorStepsBetween(uint32_t from, uint32_t to);

}  // namespace bench
