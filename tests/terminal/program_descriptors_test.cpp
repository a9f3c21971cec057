// A program the tests start on a pseudo-terminal inherits none of the test's own descriptors:
// not the pty's master or slave, not the pipes that collect its errors. It has its standard
// three and whatever the test process itself inherited (from ctest, a shell) and passes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "program_on_terminal.h"
#include "pseudo_terminal.h"

namespace {

using test_support::ProgramOnTerminal;
using test_support::PseudoTerminal;

std::set<int> descriptorsOf(const std::string& process) {
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd")) {
        fds.insert(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

// The test's own descriptors that an exec would pass on.
std::set<int> inheritableDescriptors() {
    std::set<int> fds;
    for (int fd : descriptorsOf("self")) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags != -1 && (flags & FD_CLOEXEC) == 0) fds.insert(fd);
    }
    return fds;
}

std::string executableOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

TEST(ProgramDescriptors, AProgramInheritsNoDescriptorOfTheTest) {
    std::set<int> allowed = inheritableDescriptors();
    allowed.insert({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    for (const bool shellJob : {false, true}) {
        SCOPED_TRACE(shellJob ? "as a shell's job" : "as the session leader");
        PseudoTerminal pty(80, 25);
        ProgramOnTerminal program(pty, {"/bin/sleep", "30"}, shellJob);
        ASSERT_GT(program.pid(), 0);
        ASSERT_TRUE(test_support::eventually([&] { return executableOf(program.pid()) == sleep; }))
            << "the program was not started";
        // The program may hold a file of its own for a moment (its locale, as it starts): what
        // it inherited is still there when that is closed.
        std::set<int> inherited;
        const bool none = test_support::eventually([&] {
            inherited.clear();
            for (int fd : descriptorsOf(std::to_string(program.pid()))) {
                if (!allowed.count(fd)) inherited.insert(fd);
            }
            return inherited.empty();
        });
        EXPECT_TRUE(none) << "descriptors inherited: " << testing::PrintToString(inherited);
    }
}

}  // namespace
