#include "frame_stream.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

// Both markers are this prefix and one final letter.
constexpr char kPrefix[] = "\033[?2026";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kMarkerLength = kPrefixLength + 1;

}  // namespace

void FrameStream::feed(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        ++bytes_;
        if (matched_ == kPrefixLength) {
            matched_ = 0;
            if (c == 'h' || c == 'l') {
                markerEnds(c);
                continue;
            }
        }
        if (c == kPrefix[matched_]) {
            ++matched_;
        } else {
            // The prefix repeats none of itself but its ESC, so only ESC can start a new match.
            matched_ = c == kPrefix[0] ? 1 : 0;
        }
    }
}

void FrameStream::markerEnds(char last) {
    const uint64_t markerStart = bytes_ - kMarkerLength;
    if (last == 'h') {
        ++opened_;
        inFrame_ = true;
        frameStart_ = markerStart;
    } else if (inFrame_) {
        ++closed_;
        inFrame_ = false;
        const uint64_t size = bytes_ - frameStart_;
        frameBytes_ += size;
        largest_ = std::max(largest_, size);
        last_ = size;
    }
}

}  // namespace bench
