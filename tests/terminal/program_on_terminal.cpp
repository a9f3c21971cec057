#include "program_on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace test_support {

ProgramOnTerminal::ProgramOnTerminal(PseudoTerminal& pty, const std::vector<std::string>& command)
    : pty_(pty) {
    int errors[2];
    if (pipe(errors) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        close(pty.master());
        if (ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(120);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errors[1]);
    errors_ = errors[0];
    fcntl(errors_, F_SETFL, O_NONBLOCK);
}

ProgramOnTerminal::~ProgramOnTerminal() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (errors_ >= 0) close(errors_);
}

bool ProgramOnTerminal::readUntil(const std::function<bool(const std::string&)>& done,
                                  std::chrono::milliseconds deadline) {
    return eventually(
        [&] {
            readAvailable();
            return done(output_);
        },
        deadline);
}

bool ProgramOnTerminal::readUntilContains(const std::string& wanted, std::size_t from) {
    return readUntil(
        [&](const std::string& s) { return s.find(wanted, from) != std::string::npos; });
}

bool ProgramOnTerminal::waitWhileReading(bool untraced, std::chrono::milliseconds deadline) {
    const bool done = eventually(
        [&] {
            readAvailable();
            return waitpid(pid_, &status_, WNOHANG | (untraced ? WUNTRACED : 0)) == pid_;
        },
        deadline);
    if (done && !WIFSTOPPED(status_)) ended_ = true;
    readAvailable();
    return done;
}

void ProgramOnTerminal::readUntilQuiet(std::chrono::milliseconds quiet) {
    std::size_t size = output_.size();
    for (;;) {
        std::this_thread::sleep_for(quiet);
        readAvailable();
        if (output_.size() == size) return;
        size = output_.size();
    }
}

std::string ProgramOnTerminal::errors() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(errors_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

void ProgramOnTerminal::readAvailable() {
    if (pty_.master() < 0) return;
    char buffer[65536];
    for (;;) {
        pollfd p{pty_.master(), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        const ssize_t n = read(pty_.master(), buffer, sizeof buffer);
        if (n <= 0) return;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace test_support
