// The library's system(): the C library's, with the terminal handed to the command and taken
// back after it, and the old console's screen commands done without a shell.
//
// Every program linked with the library calls this one (C and C++, with or without conio.h):
// the start-up's object, which every such program links, defines it ahead of the C library.
//   cls, clear   clear the window in the current attribute, as clrscr does
//   pause        "Press any key to continue . . . ", then wait for a key
// Any other command runs as the C library runs it: /bin/sh -c command, with SIGINT and SIGQUIT
// ignored and SIGCHLD blocked in the caller while it runs, and its wait status returned. The
// shell is always /bin/sh, whatever the environment says.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "conio.h"

extern char** environ;

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kPausePrompt = "Press any key to continue . . . ";

// The command without the blanks around it, in lower case (the old console's commands are
// words in any case).
std::string screenCommandOf(const char* command) {
    std::string word(command);
    const auto first = word.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    word = word.substr(first, word.find_last_not_of(" \t") - first + 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

void pauseForAKey() {
    cputs(kPausePrompt);
    // An extended key is a 0 and its scan code: both are taken.
    if (getch() == 0) getch();
    cputs("\r\n");
}

// As POSIX describes system(): the shell runs the command with the caller's signal mask and
// default SIGINT and SIGQUIT; the caller ignores those two and blocks SIGCHLD until it has
// waited. The wait status, or -1 when the shell could not be started.
int runInShell(const char* command) {
    struct sigaction ignore {
    }, savedInt{}, savedQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    sigset_t childBlocked, savedMask;
    sigemptyset(&childBlocked);
    sigaddset(&childBlocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childBlocked, &savedMask);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (savedInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (savedQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &savedMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char shellName[] = "sh";
    char commandFlag[] = "-c";
    char* const argv[] = {shellName, commandFlag, const_cast<char*>(command), nullptr};
    pid_t child = -1;
    int status = -1;
    const int spawned = posix_spawn(&child, kShell, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0) {
        while (waitpid(child, &status, 0) == -1) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
    } else {
        errno = spawned;
    }

    const int savedErrno = errno;
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    errno = savedErrno;
    return status;
}

}  // namespace

extern "C" int system(const char* command) {
    // No command: whether a shell is there to run one.
    if (command == nullptr) return runInShell("exit 0") == 0;
    const std::string word = screenCommandOf(command);
    if (word == "cls" || word == "clear") {
        clrscr();
        return 0;
    }
    if (word == "pause") {
        pauseForAKey();
        return 0;
    }
    conio_hand_over();
    const int status = runInShell(command);
    const int savedErrno = errno;
    conio_take_back();
    errno = savedErrno;
    return status;
}
