/*
 * Measures instructions per glyph by having the benchmark start itself again under callgrind, once
 * for each device. The child process paints in the counting mode and prints its glyph count, while
 * callgrind prints the instructions collected. The parent reads both numbers from the child's
 * merged output and divides one by the other. A run that yields no usable numbers becomes a note
 * in the table, and the remaining devices are still tried.
 */
#include "instruction_figures.h"

#include <valgrind/callgrind.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "floor.h"
#include "memory_screen_figures.h"
#include "terminal_figures.h"

namespace bench {
namespace {

constexpr uint64_t kCountedGlyphs = 200000;
constexpr const char* kGlyphsLine = "glyphs painted: ";
constexpr const char* kCollectedLine = "Collected : ";

struct Count {
    uint64_t instructions = 0;
    uint64_t glyphs = 0;
    std::string error;
};

// Runs the counting mode under callgrind and reads what it and callgrind report.
Count countUnderCallgrind(const char* self, const char* device) {
    // Collection starts switched off, so start-up costs nothing until the painting code toggles it
    // on. callgrind reports on stderr and popen reads only stdout, hence the 2>&1; the profile
    // file itself is discarded.
    const std::string command = std::string("valgrind --tool=callgrind --collect-atstart=no ") +
                                "--callgrind-out-file=/dev/null '" + self + "' --count " + device +
                                " 2>&1";
    Count count;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        count.error = std::string("popen: ") + std::strerror(errno);
        return count;
    }
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        // The child's own line must begin with its label, but callgrind puts a process prefix
        // before "Collected", so that label is searched for anywhere in the line.
        if (std::strncmp(line, kGlyphsLine, std::strlen(kGlyphsLine)) == 0) {
            count.glyphs = std::strtoull(line + std::strlen(kGlyphsLine), nullptr, 10);
        } else if (const char* collected = std::strstr(line, kCollectedLine)) {
            count.instructions =
                std::strtoull(collected + std::strlen(kCollectedLine), nullptr, 10);
        }
    }
    const int status = pclose(output);
    // A zero also means that the line never appeared. Refusing zero glyphs here keeps the later
    // division from dividing by zero.
    if (status != 0 || count.glyphs == 0 || count.instructions == 0) {
        count.error = "valgrind's callgrind did not count (is valgrind installed?)";
    }
    return count;
}

// The floor's loop alone, collected as the painter's is.
uint64_t paintFloorOnce(uint64_t glyphs) {
    // The macro flips the state, so the two calls must stay paired around the loop: the first
    // turns collection on, the second off.
    CALLGRIND_TOGGLE_COLLECT;
    paintFloor(glyphs, 0x07);
    CALLGRIND_TOGGLE_COLLECT;
    unsigned sum = 0;  // the cells read, so that none of the floor's stores can be left out
    for (const uint8_t byte : floorCells) sum += byte;
    std::fprintf(stderr, "floor cells sum to %u\n", sum);
    return glyphs;
}

}  // namespace

int paintForCounting(CountedDevice device) {
    uint64_t glyphs = 0;
    switch (device) {
        case CountedDevice::kFloor:
            glyphs = paintFloorOnce(kCountedGlyphs);
            break;
        case CountedDevice::kMemoryScreen:
            glyphs = paintOnMemoryScreenOnce(kCountedGlyphs);
            break;
        case CountedDevice::kTerminal:
            // The terminal run reports its own glyph count instead of taking kCountedGlyphs, which
            // is why the count is printed and parsed.
            glyphs = paintOnTerminalOnce();
            break;
    }
    std::printf("%s%" PRIu64 "\n", kGlyphsLine, glyphs);
    return 0;
}

void addInstructionFigures(const char* self, Table& table) {
    table.section(7,
                  "instructions per glyph in the painter's loop (valgrind --tool=callgrind, "
                  "painting thread)");
    const struct {
        const char* device;
        const char* figure;
    } runs[] = {{"floor", "floor"},
                {"memory", "painter on the memory screen"},
                {"terminal", "painter on the terminal device"}};
    for (const auto& run : runs) {
        const Count count = countUnderCallgrind(self, run.device);
        if (!count.error.empty()) {
            table.note(std::string(run.figure) + ": not counted: " + count.error);
            continue;
        }
        // For example, 9000000 instructions over 200000 glyphs give 45 per glyph.
        table.addSingle(std::string(run.figure) + ", " + std::to_string(count.glyphs) + " glyphs",
                        "instr/glyph",
                        static_cast<double>(count.instructions) / static_cast<double>(count.glyphs),
                        1);
    }
}

}  // namespace bench
