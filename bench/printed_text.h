// What a terminal prints of the bytes it receives: everything outside control characters and
// escape sequences (CSI, OSC and the other strings, two- and three-byte escapes), fed in pieces
// as they are read, with a sequence allowed to straddle two pieces.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

class PrintedText {
  public:
    // The bytes of `bytes` that are printed, in order (UTF-8 sequences whole).
    std::string feed(const char* bytes, std::size_t size);

  private:
    enum class State { kText, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
    State state_ = State::kText;
};

}  // namespace bench
