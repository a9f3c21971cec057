// Splits what a terminal device sends into frames by their synchronized-output markers
// (ESC[?2026h opens a frame, ESC[?2026l closes it), fed in pieces as they are read, with a
// marker allowed to straddle two pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

class FrameStream {
  public:
    void feed(const char* bytes, std::size_t size);

    uint64_t bytes() const { return bytes_; }
    uint64_t framesOpened() const { return opened_; }
    uint64_t framesClosed() const { return closed_; }
    // Bytes of closed frames, each from the first byte of its opening marker to the last of its
    // closing one.
    uint64_t frameBytes() const { return frameBytes_; }
    uint64_t largestFrame() const { return largest_; }
    uint64_t lastFrame() const { return last_; }
    // Whether an opening marker has come without its closing one yet.
    bool inFrame() const { return inFrame_; }

  private:
    void markerEnds(char last);

    uint64_t bytes_ = 0;
    uint64_t opened_ = 0;
    uint64_t closed_ = 0;
    uint64_t frameBytes_ = 0;
    uint64_t largest_ = 0;
    uint64_t last_ = 0;
    uint64_t frameStart_ = 0;  // offset of the open frame's marker
    bool inFrame_ = false;
    std::size_t matched_ = 0;  // characters of the markers' common prefix matched so far
};

}  // namespace bench
