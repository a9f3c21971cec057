// Rectangles of cells copied off the screen and back, two bytes a cell (character, attribute).
#include <cstdint>

#include "state.h"
#include "text_encoding.h"

namespace {

constexpr int kCellBytes = 2;
constexpr int kMaxRowCells = 255;

// Screen positions from 1, inclusive: true when the rectangle is non-empty and on the screen.
bool onScreen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && left <= right && top <= bottom && right <= _video.scrCols &&
           bottom <= _video.scrRows;
}

// One row of cells from absolute column col; false when the screen would not give them all.
bool readRow(uint8_t* cells, int count, int row, int col) {
    uint16_t length = static_cast<uint16_t>(count * kCellBytes);
    return VioReadCellStr(cells, &length, static_cast<uint16_t>(row), static_cast<uint16_t>(col),
                          0) == SERVICE_OK &&
           length == count * kCellBytes;
}

// One row of cells at absolute column col: each run of one attribute is one write.
void writeRow(const uint8_t* cells, int count, int row, int col) {
    char characters[kMaxRowCells];
    int start = 0;
    while (start < count) {
        const uint8_t attr = cells[start * kCellBytes + 1];
        int end = start;
        while (end < count && cells[end * kCellBytes + 1] == attr) {
            characters[end - start] = static_cast<char>(cells[end * kCellBytes]);
            ++end;
        }
        VioWrtCharStrAtt(characters, static_cast<uint16_t>(end - start), static_cast<uint16_t>(row),
                         static_cast<uint16_t>(col + start), &attr, 0);
        start = end;
    }
}

}  // namespace

int _conio_gettext(int left, int top, int right, int bottom, void* buffer) {
    console::settleText();
    if (!onScreen(left, top, right, bottom)) return 0;
    const int width = right - left + 1;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int row = top - 1; row < bottom; ++row, out += width * kCellBytes) {
        if (!readRow(out, width, row, left - 1)) return 0;
    }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* buffer) {
    console::settleText();
    if (!onScreen(left, top, right, bottom)) return 0;
    const int width = right - left + 1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int row = top - 1; row < bottom; ++row, in += width * kCellBytes) {
        writeRow(in, width, row, left - 1);
    }
    return 1;
}

int movetext(int left, int top, int right, int bottom, int destLeft, int destTop) {
    console::settleText();
    // The source and the destination's corner first: the far corner is then reckoned from
    // numbers that fit.
    if (!onScreen(left, top, right, bottom) || !onScreen(destLeft, destTop, destLeft, destTop)) {
        return 0;
    }
    if (!onScreen(destLeft, destTop, destLeft + right - left, destTop + bottom - top)) return 0;
    // Row by row through one row's copy: moving down goes bottom-up, so no row is read after it
    // has been overwritten.
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    const bool downwards = destTop > top;
    uint8_t cells[kMaxRowCells * kCellBytes];
    for (int i = 0; i < height; ++i) {
        const int offset = downwards ? height - 1 - i : i;
        if (!readRow(cells, width, top - 1 + offset, left - 1)) return 0;
        writeRow(cells, width, destTop - 1 + offset, destLeft - 1);
    }
    return 1;
}
