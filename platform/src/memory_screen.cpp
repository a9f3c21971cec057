#include "platform/memory_screen.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace platform {
namespace {

constexpr uint8_t kColorBits = 4;

int clampSize(int n) { return std::clamp(n, 1, MemoryScreen::kMaxSize); }

}  // namespace

uint16_t copyModeRecord(const VIOMODEINFO& source, VIOMODEINFO* mode) {
    if (mode == nullptr) return SERVICE_BAD_ARGUMENT;
    // The length word says how much of the record the caller has room for.
    const std::size_t wanted = std::min<std::size_t>(mode->length, sizeof(VIOMODEINFO));
    if (wanted < sizeof(mode->length)) return SERVICE_BAD_LENGTH;
    std::memcpy(reinterpret_cast<uint8_t*>(mode) + sizeof(mode->length),
                reinterpret_cast<const uint8_t*>(&source) + sizeof(source.length),
                wanted - sizeof(mode->length));
    return SERVICE_OK;
}

MemoryScreen::MemoryScreen(int columns, int rows)
    : cells_(static_cast<std::size_t>(kMaxSize) * kMaxSize) {
    mode_.length = VIOMODEINFO_QUERY_LENGTH;
    mode_.fbType = MODE_TYPE_COLOR;
    mode_.colorBits = kColorBits;
    resize(clampSize(columns), clampSize(rows));
}

void MemoryScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    mode_.col = static_cast<uint16_t>(columns);
    mode_.row = static_cast<uint16_t>(rows);
    mode_.hres = static_cast<uint16_t>(columns * kCellWidth);
    mode_.vres = static_cast<uint16_t>(rows * kCellHeight);
    const uint16_t blank = cellValue(kBlank, kBlankAttr);
    for (std::size_t i = 0; i < cellCount(); ++i) storeCell(i, blank);
    setCursorPosition(0, 0);
    const VIOCURSORINFO normal{kCellHeight - 2, kCellHeight - 1, 0, CURSOR_ATTR_VISIBLE};
    setCursorShape(normal);
}

MemoryScreen::DirectCalls MemoryScreen::directCalls() const {
    const bool plain = typeid(*this) == typeid(MemoryScreen);
    return {plain, plain};
}

uint16_t MemoryScreen::getMode(VIOMODEINFO* mode, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    return copyModeRecord(mode_, mode);
}

uint16_t MemoryScreen::setMode(const VIOMODEINFO* mode, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (mode == nullptr) return SERVICE_BAD_ARGUMENT;
    if (mode->length < VIOMODEINFO_SET_LENGTH) return SERVICE_BAD_LENGTH;
    if ((mode->fbType & MODE_TYPE_GRAPHICS) != 0) return SERVICE_BAD_MODE;
    if (mode->col < 1 || mode->col > kMaxSize || mode->row < 1 || mode->row > kMaxSize) {
        return SERVICE_BAD_MODE;
    }
    mode_.fbType = mode->fbType;
    mode_.colorBits = mode->colorBits;
    // Setting a mode blanks the screen and homes the cursor, as on a display.
    resize(mode->col, mode->row);
    return SERVICE_OK;
}

uint16_t MemoryScreen::readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                                   uint16_t handle) {
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    if (cells == nullptr || length == nullptr) return SERVICE_BAD_ARGUMENT;
    const std::size_t start = cellNumber(row, col) * 2;
    const std::size_t n = std::min<std::size_t>(*length, cellCount() * 2 - start);
    for (std::size_t byte = 0; byte < n; ++byte) {
        const uint16_t cell = cellAt((start + byte) / 2);
        cells[byte] = static_cast<uint8_t>(byte % 2 == 0 ? cell & 0xFF : cell >> 8);
    }
    *length = static_cast<uint16_t>(n);
    return SERVICE_OK;
}

uint16_t MemoryScreen::getBuf(void** buffer, uint16_t* length, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (buffer == nullptr || length == nullptr) return SERVICE_BAD_ARGUMENT;
    *buffer = cells_.data();
    // The length word is 16 bits; a screen of more than 32767 cells reports the first 65535 bytes.
    *length = static_cast<uint16_t>(std::min<std::size_t>(cellCount() * 2, 0xFFFF));
    return SERVICE_OK;
}

uint16_t MemoryScreen::setCurType(const VIOCURSORINFO* cursor, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (cursor == nullptr) return SERVICE_BAD_ARGUMENT;
    setCursorShape(*cursor);
    return SERVICE_OK;
}

uint16_t MemoryScreen::writeCharStrAttr(const char* chars, uint16_t count, uint16_t row,
                                        uint16_t col, const uint8_t* attr, uint16_t handle) {
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    if (count == 0) return SERVICE_OK;
    if (chars == nullptr || attr == nullptr) return SERVICE_BAD_ARGUMENT;
    const std::size_t start = cellNumber(row, col);
    const std::size_t n = std::min<std::size_t>(count, cellCount() - start);
    const uint8_t a = *attr;
    for (std::size_t i = 0; i < n; ++i) {
        storeCell(start + i, cellValue(static_cast<uint8_t>(chars[i]), a));
    }
    return SERVICE_OK;
}

uint16_t MemoryScreen::writeNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                                  uint16_t handle) {
    if (uint16_t rc = checkPosition(row, col, handle)) return rc;
    if (count == 0) return SERVICE_OK;
    if (cell == nullptr) return SERVICE_BAD_ARGUMENT;
    const std::size_t start = cellNumber(row, col);
    const std::size_t n = std::min<std::size_t>(count, cellCount() - start);
    const uint16_t value = cellValue(cell[0], cell[1]);
    for (std::size_t i = 0; i < n; ++i) storeCell(start + i, value);
    return SERVICE_OK;
}

uint16_t MemoryScreen::scroll(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                              uint16_t lines, const uint8_t* cell, uint16_t handle, bool up) {
    if (uint16_t rc = checkPosition(top, left, handle)) return rc;
    if (cell == nullptr) return SERVICE_BAD_ARGUMENT;
    const int last_row = std::min<int>(bottom, rows_ - 1);
    const int last_col = std::min<int>(right, columns_ - 1);
    if (last_row < top || last_col < left) return SERVICE_BAD_ARGUMENT;
    const int height = last_row - top + 1;
    const int shift = std::min<int>(lines, height);
    const std::size_t width = static_cast<std::size_t>(last_col - left + 1);
    // Moving up copies top-down, moving down copies bottom-up, so no row is read after it is
    // overwritten; then the vacated rows take the fill cell.
    for (int i = 0; i < height - shift; ++i) {
        const int to = up ? top + i : last_row - i;
        const int from = up ? to + shift : to - shift;
        const std::size_t target = cellNumber(to, left), source = cellNumber(from, left);
        for (std::size_t c = 0; c < width; ++c) storeCell(target + c, cellAt(source + c));
    }
    const uint16_t fill = cellValue(cell[0], cell[1]);
    for (int i = 0; i < shift; ++i) {
        const int r = up ? last_row - i : top + i;
        for (std::size_t c = 0; c < width; ++c) storeCell(cellNumber(r, left) + c, fill);
    }
    return SERVICE_OK;
}

uint16_t MemoryScreen::scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                uint16_t lines, const uint8_t* cell, uint16_t handle) {
    return scroll(top, left, bottom, right, lines, cell, handle, true);
}

uint16_t MemoryScreen::scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                  uint16_t lines, const uint8_t* cell, uint16_t handle) {
    return scroll(top, left, bottom, right, lines, cell, handle, false);
}

uint16_t MemoryScreen::peekQueuedKey(KBDKEYINFO* key, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    countPeek();
    if (!keys_.empty()) {
        key->character = keys_.front().character;
        key->scanCode = keys_.front().scanCode;
        key->fbStatus = KEY_STATUS_WAITING;
    }
    return SERVICE_OK;
}

uint16_t MemoryScreen::readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    if (wait != KBD_WAIT && wait != KBD_NOWAIT) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    if (wait == KBD_WAIT && keys_.empty() && peeksUntilKey_ != 0) {
        keys_.push_back(scheduledKey_);
        peeksUntilKey_ = 0;
    } else if (wait == KBD_NOWAIT) {
        // A poll, as a peek is: it brings a scheduled keystroke nearer.
        countPeek();
    }
    Keystroke taken;
    if (!takeKey(&taken)) return wait == KBD_WAIT ? SERVICE_NO_KEY : SERVICE_OK;
    key->character = taken.character;
    key->scanCode = taken.scanCode;
    key->fbStatus = KEY_STATUS_WAITING;
    return SERVICE_OK;
}

uint16_t MemoryScreen::getCodePage(uint16_t* codePage, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    if (codePage == nullptr) return SERVICE_BAD_ARGUMENT;
    *codePage = static_cast<uint16_t>(this->codePage().number());
    return SERVICE_OK;
}

uint16_t MemoryScreen::setCodePage(uint16_t codePage, uint16_t handle) {
    if (handle != 0) return SERVICE_BAD_HANDLE;
    const CodePage* page = codePageNumbered(codePage);
    if (page == nullptr) return SERVICE_BAD_ARGUMENT;
    storeRelaxed(codePage_, page);
    return SERVICE_OK;
}

uint16_t MemoryScreen::beep(uint32_t frequency, uint32_t duration) {
    beeps_.push_back({frequency, duration});
    return SERVICE_OK;
}

uint16_t MemoryScreen::toneOn(uint32_t frequency) {
    toneOff();
    toneFrequency_ = frequency;
    toneSince_ = std::chrono::steady_clock::now();
    return SERVICE_OK;
}

uint16_t MemoryScreen::toneOff() {
    if (toneFrequency_ == 0) return SERVICE_OK;
    const auto sounded = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - toneSince_);
    beeps_.push_back({toneFrequency_, static_cast<uint32_t>(sounded.count())});
    toneFrequency_ = 0;
    return SERVICE_OK;
}

void MemoryScreen::putCell(int row, int col, uint8_t character, uint8_t attr) {
    if (row < 0 || row >= rows_ || col < 0 || col >= columns_) return;
    storeCell(cellNumber(row, col), cellValue(character, attr));
}

std::string MemoryScreen::rowText(int row) const {
    std::string text;
    if (row < 0 || row >= rows_) return text;
    for (int c = 0; c < columns_; ++c) text.push_back(static_cast<char>(charAt(row, c)));
    return text;
}

void MemoryScreen::pushKey(uint8_t character, uint8_t scanCode) {
    keys_.push_back({character, scanCode});
}

void MemoryScreen::scheduleKey(uint8_t character, uint64_t peeks, uint8_t scanCode) {
    if (peeks == 0) {
        pushKey(character, scanCode);
        return;
    }
    scheduledKey_ = {character, scanCode};
    // The key arrives on the peek after `peeks` empty ones.
    peeksUntilKey_ = peeks + 1;
}

void MemoryScreen::countPeek() {
    if (peeksUntilKey_ != 0 && --peeksUntilKey_ == 0) keys_.push_back(scheduledKey_);
}

bool MemoryScreen::takeKey(Keystroke* key) {
    if (keys_.empty()) return false;
    if (key) *key = keys_.front();
    keys_.pop_front();
    return true;
}

}  // namespace platform
