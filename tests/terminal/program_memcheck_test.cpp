// The glyph painter on a pseudo-terminal under valgrind's memcheck.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "program_on_terminal.h"
#include "pseudo_terminal.h"

using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;

namespace {

constexpr const char* kGlyph = "\xe2\x99\xa6";  // ♦, one of the four glyphs

// A whole run, from start-up to the key that ends it, under memcheck: no error, and no block
// left allocated at exit but the run-time caches named in run_time_caches.supp. Valgrind runs
// one thread at a time; its fair scheduling lets the frame thread in while the painter's thread
// never blocks (without it the first frame took from 20 s to over 90 s).
TEST(ProgramMemcheck, WholeRunHasNoErrorsAndNoLeaks) {
    PseudoTerminal pty(80, 25);
    ProgramOnTerminal program(
        pty, {VALGRIND_PATH, "--quiet", "--fair-sched=yes", "--error-exitcode=99",
              "--leak-check=full", "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
              "--suppressions=" VALGRIND_SUPPRESSIONS, GLYPHS_PATH});
    ASSERT_TRUE(program.readUntilContains(kGlyph)) << "no glyph painted: " << program.errors();
    pty.type("q");
    ASSERT_TRUE(program.waitWhileReading(false, std::chrono::seconds(120)))
        << "the program did not end";
    const std::string report = program.errors();
    ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status() << "\n" << report;
    EXPECT_EQ(WEXITSTATUS(program.status()), 0) << report;
    EXPECT_EQ(report, "");
}

}  // namespace
