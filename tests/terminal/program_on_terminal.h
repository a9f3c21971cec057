// The glyph painter, or a tool running it, on a pseudo-terminal: started in a session of its
// own with the pty as its controlling terminal, as a shell would start it, with standard input
// and output leading to /dev/null and standard error collected. The test reads what it sends
// as a terminal would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pseudo_terminal.h"

namespace test_support {

class ProgramOnTerminal {
  public:
    // Runs `command` (its first word a path) with TERM=xterm-256color in a UTF-8 locale. As a
    // `shellJob`, a small shell leads the session and runs the program as its foreground job,
    // in a process group of its own: only then does SIGTSTP stop it (the system drops it for an
    // orphaned group, such as a session leader's). pid() is the program's; the status the
    // shell's, which exits with the job's status, or 128 + the signal that ended it.
    // Stopped, the job's terminal goes back to the shell. `blockedSignals` are blocked in the
    // program from its start, as a parent may leave them.
    ProgramOnTerminal(PseudoTerminal& pty, const std::vector<std::string>& command,
                      bool shellJob = false, const std::vector<int>& blockedSignals = {});
    ~ProgramOnTerminal();
    ProgramOnTerminal(const ProgramOnTerminal&) = delete;
    ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once waitWhileReading has seen the program end or stop.
    int status() const { return status_; }
    // Everything the program has sent to the terminal so far.
    const std::string& output() const { return output_; }

    // Reads what the program sends until `done` holds for all of it so far.
    bool readUntil(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Reads until `wanted` has come at or after offset `from` of the output.
    bool readUntilContains(const std::string& wanted, std::size_t from = 0);
    // Reads on, as a terminal always does, until the program ends (or stops, if `untraced`).
    bool waitWhileReading(bool untraced = false,
                          std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Reads on until the program is stopped.
    bool waitUntilStopped(std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Reads on until the program catches `sig` (it has a handler for it).
    bool waitUntilCaught(int sig, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Reads until nothing more comes for `quiet`.
    void readUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // What the program has written to standard error so far.
    std::string errors();
    // The terminal says its cursor shape is `shape` when asked (see CursorQueryAnswerer).
    void answerShapeQueries(const std::string& shape) { answerer_.answerShapeQueries(shape); }
    void answerAltEscapeQueries(const std::string& state) {
        answerer_.answerAltEscapeQueries(state);
    }

  private:
    void readAvailable();

    PseudoTerminal& pty_;
    pid_t pid_ = -1;
    pid_t waitFor_ = -1;  // the program, or the shell that runs it
    int errors_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string output_;
    CursorQueryAnswerer answerer_;
};

}  // namespace test_support
