// A pseudo-terminal for tests: the device gets the slave side, the test plays the terminal on
// the master side. Reads wait with a deadline, never a fixed sleep.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

namespace test_support {

// Answers a program's cursor queries (ESC [ 6 n) as a terminal would, from the terminal's side
// of a pseudo-terminal: fed everything the program sends, in any split, it types the answer
// (row 1, column 1) after each query. Told to, it answers first the questions asked with it of
// the cursor shape (ESC P $ q SP q ESC \) and of whether Alt sends ESC (ESC [ ? 1036 $ p), as
// xterm does.
class CursorQueryAnswerer {
  public:
    void feed(int master, const char* data, std::size_t size);
    // What the terminal says of its cursor shape ("4": a steady underline), and of mode 1036
    // ("2": reset); empty: nothing.
    void answerShapeQueries(const std::string& shape) { shape_ = shape; }
    void answerAltEscapeQueries(const std::string& state) { altEscape_ = state; }

  private:
    std::string tail_;  // the end of the output so far, where a query may have begun
    std::string shape_;
    std::string altEscape_;
};

class PseudoTerminal {
  public:
    PseudoTerminal(int columns = 30, int rows = 10);
    ~PseudoTerminal();

    int master() const { return master_; }
    int slave() const { return slave_; }
    termios modes() const;
    void closeMaster();

    // Types `bytes` as the keyboard would.
    void type(const std::string& bytes);
    // Reads what the device sent until `done` holds for all of it, or the deadline passes,
    // answering cursor queries on the way unless told not to (a test that answers itself).
    void answerCursorQueries(bool answer) { answering_ = answer; }
    std::string readUntil(const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10));
    std::string readUntilContains(const std::string& wanted) {
        return readUntil([&](const std::string& s) { return s.find(wanted) != std::string::npos; });
    }
    // Reads one byte typed on the keyboard, as the shell would after the program; -1 when none
    // comes before the deadline.
    int readTypedByte(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  private:
    int master_ = -1;
    int slave_ = -1;
    CursorQueryAnswerer answerer_;
    bool answering_ = true;
};

// Whether two sets of modes are the same in every field the device touches or could touch.
bool sameModes(const termios& a, const termios& b);

// Polls `condition` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Waits for a child to end or stop; false (and the child killed) when it does neither in time.
bool waitForChild(pid_t child, int* status, bool untraced = false,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace test_support
