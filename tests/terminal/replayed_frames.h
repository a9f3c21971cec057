// What a program sends, replayed into an emulator and looked at wherever the terminal shows a
// whole frame: after each synchronized-output closing marker, and after each read that leaves
// no frame open (a renderer may send a short frame as one write without markers). Two short
// frames can arrive in one read when the reader was slow; a test that must see every picture
// can also look before each escape sequence, where one such frame may end and the next begin.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "emulator.h"
#include "pseudo_terminal.h"

namespace test_support {

class ReplayedFrames {
  public:
    explicit ReplayedFrames(Emulator& vt) : vt_(vt) {}

    // Feeds one read's bytes; calls `shown` at each point where a whole frame is on the screen,
    // and `passing`, when given, before each escape sequence outside a marked frame.
    void feed(const std::string& bytes, const std::function<void()>& shown,
              const std::function<void()>& passing = nullptr) {
        std::size_t fed = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (passing && !open_ && bytes[i] == '\x1b' && i > fed) {
                vt_.feed(bytes.substr(fed, i - fed));
                fed = i;
                passing();
            }
            tail_.push_back(bytes[i]);
            if (tail_.size() > kOpen.size()) tail_.erase(0, 1);
            if (tail_ == kOpen) open_ = true;
            if (tail_ == kClose) {
                vt_.feed(bytes.substr(fed, i + 1 - fed));
                fed = i + 1;
                open_ = false;
                shown();
            }
        }
        if (fed < bytes.size()) vt_.feed(bytes.substr(fed));
        if (!open_ && fed < bytes.size()) shown();
    }

  private:
    static inline const std::string kOpen = "\x1b[?2026h";
    static inline const std::string kClose = "\x1b[?2026l";
    Emulator& vt_;
    std::string tail_;  // the last bytes seen, as long as a marker
    bool open_ = false;
};

// One read from `fd`, the terminal's side of a pseudo-terminal, waiting at most `wait`; empty
// when nothing came. A cursor query in it is answered, as a terminal would.
inline std::string readOnce(int fd, std::chrono::milliseconds wait) {
    static CursorQueryAnswerer answerer;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN)) return {};
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    answerer.feed(fd, buffer, static_cast<std::size_t>(n));
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace test_support
