/*
 * Walks the generator forward from one state until it meets the other; equal states give 0.
 */
#include "generator_steps.h"

namespace bench {

uint64_t generatorStepsBetween(uint32_t from, uint32_t to) {
    uint64_t steps = 0;
    for (uint32_t state = from; state != to; state = nextGeneratorState(state)) ++steps;
    return steps;
}

}  // namespace bench
