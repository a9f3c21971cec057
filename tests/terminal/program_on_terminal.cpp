#include "program_on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

namespace test_support {

namespace {

[[noreturn]] void execute(const std::vector<std::string>& command) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// What a job-control shell does for a foreground job; returns in the shell with the job's pid.
pid_t startForegroundJob(int terminal, const std::vector<std::string>& command) {
    const pid_t job = fork();
    if (job == 0) {
        // Taking the terminal from the background would stop the job with SIGTTOU.
        signal(SIGTTOU, SIG_IGN);
        setpgid(0, 0);
        tcsetpgrp(terminal, getpid());
        signal(SIGTTOU, SIG_DFL);
        execute(command);
    }
    setpgid(job, job);
    return job;
}

// Waits for the job to end; when it stops, takes the terminal back, as a shell does before its
// next prompt, so the job is in the background from then on.
[[noreturn]] void waitForJob(int terminal, pid_t job) {
    int status = 0;
    for (;;) {
        if (waitpid(job, &status, WUNTRACED) == -1) {
            if (errno == EINTR) continue;
            _exit(122);
        }
        if (!WIFSTOPPED(status)) break;
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(terminal, getpgrp());
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

ProgramOnTerminal::ProgramOnTerminal(PseudoTerminal& pty, const std::vector<std::string>& command,
                                     bool shellJob, const std::vector<int>& blockedSignals)
    : pty_(pty) {
    int errors[2], job[2];
    if (pipe2(errors, O_CLOEXEC) != 0 || pipe2(job, O_CLOEXEC) != 0) return;
    waitFor_ = fork();
    if (waitFor_ == 0) {
        setsid();
        // The program starts with the ending signals' default actions, whatever the test run
        // inherited: a shell without job control starts a background run with SIGINT and
        // SIGQUIT ignored, nohup with SIGHUP ignored, and an ignored signal stays ignored.
        for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(sig, SIG_DFL);
        // A blocked signal stays blocked across exec, as when a parent blocks it.
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int sig : blockedSignals) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        close(pty.master());
        if (ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(120);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        if (!shellJob) execute(command);
        const pid_t program = startForegroundJob(pty.slave(), command);
        if (write(job[1], &program, sizeof program) != sizeof program) _exit(121);
        waitForJob(pty.slave(), program);
    }
    close(errors[1]);
    close(job[1]);
    pid_ = waitFor_;
    if (shellJob && read(job[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = -1;
    close(job[0]);
    errors_ = errors[0];
    fcntl(errors_, F_SETFL, O_NONBLOCK);
}

ProgramOnTerminal::~ProgramOnTerminal() {
    if (waitFor_ > 0 && !ended_) {
        if (pid_ > 0) kill(pid_, SIGKILL);
        kill(waitFor_, SIGKILL);
        waitpid(waitFor_, nullptr, 0);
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
            return waitpid(waitFor_, &status_, WNOHANG | (untraced ? WUNTRACED : 0)) == waitFor_;
        },
        deadline);
    if (done && !WIFSTOPPED(status_)) ended_ = true;
    readAvailable();
    return done;
}

bool ProgramOnTerminal::waitUntilStopped(std::chrono::milliseconds deadline) {
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    return eventually(
        [&] {
            readAvailable();
            // The state follows the command name in parentheses: "pid (name) T ...".
            std::ifstream in(stat);
            std::string line;
            std::getline(in, line);
            const auto name = line.rfind(')');
            return name != std::string::npos && line.compare(name, 3, ") T") == 0;
        },
        deadline);
}

bool ProgramOnTerminal::waitUntilCaught(int sig, std::chrono::milliseconds deadline) {
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    return eventually(
        [&] {
            readAvailable();
            // "SigCgt:" and the caught signals in hexadecimal, signal n as bit n - 1.
            std::ifstream in(status);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                return ((caught >> (sig - 1)) & 1) != 0;
            }
            return false;
        },
        deadline);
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
        answerer_.feed(pty_.master(), buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace test_support
