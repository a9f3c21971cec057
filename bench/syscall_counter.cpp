#include "syscall_counter.h"

#include <poll.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "pseudo_terminal.h"

namespace bench {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kMaxLookedAt = 65536;  // bytes of a write searched for the text

// `size` bytes at `address` in the stopped thread `tid`, as many as could be read.
std::string peekBytes(pid_t tid, uint64_t address, std::size_t size) {
    std::string bytes(std::min(size, kMaxLookedAt), '\0');
    iovec local{bytes.data(), bytes.size()};
    iovec remote{reinterpret_cast<void*>(address), bytes.size()};
    const ssize_t n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// The bytes a write-like call is about to write; empty for any other call.
std::string bytesWritten(pid_t tid, const __ptrace_syscall_info& info) {
    const auto& call = info.entry;
    if (call.nr == SYS_write || call.nr == SYS_pwrite64) {
        return peekBytes(tid, call.args[1], call.args[2]);
    }
    if (call.nr == SYS_writev) {
        const std::size_t count = std::min<uint64_t>(call.args[2], 64);
        const std::string vectors = peekBytes(tid, call.args[1], count * sizeof(iovec));
        std::string bytes;
        for (std::size_t i = 0; i + sizeof(iovec) <= vectors.size(); i += sizeof(iovec)) {
            iovec v;
            std::memcpy(&v, vectors.data() + i, sizeof v);
            bytes += peekBytes(tid, reinterpret_cast<uint64_t>(v.iov_base), v.iov_len);
        }
        return bytes;
    }
    return {};
}

// Keeps the terminal's buffer from filling while the program runs (the counted program may
// write before the text), and answers where the cursor is, as a terminal does.
void drain(int master, test_support::CursorQueryAnswerer& answerer) {
    char buffer[4096];
    pollfd fd{master, POLLIN, 0};
    ssize_t n;
    while (poll(&fd, 1, 0) > 0 && (n = read(master, buffer, sizeof buffer)) > 0) {
        answerer.feed(master, buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

SyscallCount countSyscallsUntilWritten(const std::string& program, const std::string& text) {
    SyscallCount result;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char all[] = "LC_ALL=C.UTF-8";
    char* const envp[] = {term, lang, all, nullptr};
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        result.error = std::string("forkpty: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // Stopped until the tracer has set its options; the exec is then the first call seen.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        result.error = "the program did not stop for its tracer";
        close(master);
        return result;
    }
    const long options =
        PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options));
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);

    bool found = false;
    test_support::CursorQueryAnswerer answerer;
    for (;;) {
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;  // every thread is gone
        }
        drain(master, answerer);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == pid) break;
            continue;
        }
        int deliver = 0;
        const int signal = WSTOPSIG(status);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info);
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                ++result.calls;
                if (bytesWritten(tid, info).find(text) != std::string::npos) {
                    found = true;
                    break;
                }
            }
        } else if (signal == SIGTRAP && (status >> 16) != 0) {
            // A clone or exec event: nothing to deliver.
        } else if (signal == SIGSTOP && (status >> 16) == 0) {
            // A new thread's first stop, or a group stop: passed on as nothing.
        } else {
            deliver = signal;
        }
        ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    kill(pid, SIGKILL);
    while (waitpid(-1, &status, __WALL) > 0 || errno == EINTR) {
    }
    close(master);
    if (!found && result.error.empty()) {
        result.error = "the program never wrote \"" + text + "\"";
    }
    return result;
}

}  // namespace bench
