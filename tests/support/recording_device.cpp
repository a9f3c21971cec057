/*
 * Stands between the console library and a memory screen. Each service turns its arguments into
 * text and passes them to record, which logs the call and takes the next scripted code for that
 * service name. With a code, the service returns it at once and the screen is untouched; without
 * one, the call goes on to the screen. Mode queries and key peeks can also be answered from the
 * test's own settings, which come after scripted codes.
 */
#include "recording_device.h"

#include <cstdio>

namespace test_support {
namespace {

// Goes by count, not by a terminator, so a NUL inside the text is logged as \x00. Quotes,
// backslashes and bytes outside printable ASCII are escaped too: 'a' and 7 give "a\x07".
std::string quoted(const char* chars, uint16_t count) {
    std::string text = "\"";
    for (uint16_t i = 0; i < count; ++i) {
        // Where char is signed, byte 0x82 would otherwise reach the format as ffffff82 and be cut
        // off by the small buffer.
        const auto c = static_cast<unsigned char>(chars[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text + "\"";
}

// The fold runs left to right, and text is empty only before the first number, so join(3, 4) gives
// "3, 4". Bytes are promoted to int and come out as numbers, not characters.
template <typename... Numbers>
std::string join(Numbers... numbers) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + std::to_string(numbers)), ...);
    return text;
}

}  // namespace

// Adds behind codes still waiting, so repeated calls extend the script. The name must match the
// one the service passes to record, or the codes are never taken.
void RecordingDevice::scriptCodes(const std::string& service, std::vector<uint16_t> codes) {
    auto& queue = codes_[service];
    queue.insert(queue.end(), codes.begin(), codes.end());
}

// Logs before looking for a code, so scripted failures appear in calls too. No value means "go on
// to the screen", which keeps it apart from a scripted 0. With codes {0, 5}, the first call
// returns 0, the second 5, and the third reaches the screen.
std::optional<uint16_t> RecordingDevice::record(const std::string& service,
                                                const std::string& args) {
    calls.push_back(service + "(" + args + ")");
    auto it = codes_.find(service);
    if (it == codes_.end() || it->second.empty()) return std::nullopt;
    const uint16_t code = it->second.front();
    it->second.pop_front();
    return code;
}

uint16_t RecordingDevice::getMode(VIOMODEINFO* mode, uint16_t handle) {
    // The length is logged as the caller set it, before an answer can overwrite the record; a null
    // record logs as 0.
    if (auto rc = record("VioGetMode", join(mode ? mode->length : 0, handle))) return *rc;
    if (!modeAnswer) return screen_.getMode(mode, handle);
    return platform::copyModeRecord(*modeAnswer, mode);
}

uint16_t RecordingDevice::setMode(const VIOMODEINFO* m, uint16_t handle) {
    const std::string args =
        m ? join(m->length, m->fbType, m->colorBits, m->col, m->row, handle) : "null";
    if (auto rc = record("VioSetMode", args)) return *rc;
    return screen_.setMode(m, handle);
}

uint16_t RecordingDevice::getCurPos(uint16_t* row, uint16_t* col, uint16_t handle) {
    if (auto rc = record("VioGetCurPos", join(handle))) return *rc;
    return screen_.getCurPos(row, col, handle);
}

uint16_t RecordingDevice::setCurPos(uint16_t row, uint16_t col, uint16_t handle) {
    if (auto rc = record("VioSetCurPos", join(row, col, handle))) return *rc;
    return screen_.setCurPos(row, col, handle);
}

uint16_t RecordingDevice::readCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                                      uint16_t handle) {
    // The length is read before the screen gets the pointer, so the log shows what was asked for,
    // not what was returned.
    if (auto rc = record("VioReadCellStr", join(length ? *length : 0, row, col, handle))) {
        return *rc;
    }
    return screen_.readCellStr(cells, length, row, col, handle);
}

uint16_t RecordingDevice::getBuf(void** buffer, uint16_t* length, uint16_t handle) {
    if (auto rc = record("VioGetBuf", join(handle))) return *rc;
    return screen_.getBuf(buffer, length, handle);
}

uint16_t RecordingDevice::setCurType(const VIOCURSORINFO* c, uint16_t handle) {
    const std::string args = c ? join(c->yStart, c->cEnd, c->cx, c->attr, handle) : "null";
    if (auto rc = record("VioSetCurType", args)) return *rc;
    return screen_.setCurType(c, handle);
}

uint16_t RecordingDevice::writeCharStrAttr(const char* chars, uint16_t count, uint16_t row,
                                           uint16_t col, const uint8_t* attr, uint16_t handle) {
    // A missing attribute logs as -1, which no byte can equal, so it stays distinct from attribute
    // 0.
    const std::string args = (chars ? quoted(chars, count) : "null") + ", " +
                             join(count, row, col, attr ? *attr : -1, handle);
    if (auto rc = record("VioWrtCharStrAtt", args)) return *rc;
    return screen_.writeCharStrAttr(chars, count, row, col, attr, handle);
}

uint16_t RecordingDevice::writeNCell(const uint8_t* cell, uint16_t count, uint16_t row,
                                     uint16_t col, uint16_t handle) {
    const std::string args = cell ? join(cell[0], cell[1], count, row, col, handle) : "null";
    if (auto rc = record("VioWrtNCell", args)) return *rc;
    return screen_.writeNCell(cell, count, row, col, handle);
}

uint16_t RecordingDevice::scrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                   uint16_t lines, const uint8_t* cell, uint16_t handle) {
    // A null cell logs as -1, -1, keeping the number of arguments the same.
    const std::string args =
        join(top, left, bottom, right, lines, cell ? cell[0] : -1, cell ? cell[1] : -1, handle);
    if (auto rc = record("VioScrollUp", args)) return *rc;
    return screen_.scrollUp(top, left, bottom, right, lines, cell, handle);
}

uint16_t RecordingDevice::scrollDown(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                                     uint16_t lines, const uint8_t* cell, uint16_t handle) {
    const std::string args =
        join(top, left, bottom, right, lines, cell ? cell[0] : -1, cell ? cell[1] : -1, handle);
    if (auto rc = record("VioScrollDn", args)) return *rc;
    return screen_.scrollDown(top, left, bottom, right, lines, cell, handle);
}

uint16_t RecordingDevice::peekKey(KBDKEYINFO* key, uint16_t handle) {
    if (auto rc = record("KbdPeek", join(handle))) return *rc;
    // Peeks answered by a scripted code don't count, but those passed to the screen do. clearCalls
    // leaves this count alone, so peeks made during start-up still count towards keyAfterPeeks.
    ++peeks_;
    if (keyAfterPeeks < 0) return screen_.peekKey(key, handle);
    if (key == nullptr) return SERVICE_BAD_ARGUMENT;
    *key = KBDKEYINFO{};
    // With keyAfterPeeks at 2, peeks 1 and 2 report nothing and peek 3 onwards a waiting key. Only
    // the status is set; character and scan code stay 0.
    if (peeks_ > keyAfterPeeks) key->fbStatus = KEY_STATUS_WAITING;
    return SERVICE_OK;
}

// Not tied to keyAfterPeeks: a key announced by peekKey that way can be read only if the screen's
// queue holds one.
uint16_t RecordingDevice::readKey(KBDKEYINFO* key, uint16_t wait, uint16_t handle) {
    if (auto rc = record("KbdCharIn", join(wait, handle))) return *rc;
    return screen_.readKey(key, wait, handle);
}

uint16_t RecordingDevice::getCodePage(uint16_t* codePage, uint16_t handle) {
    if (auto rc = record("VioGetCp", join(handle))) return *rc;
    return screen_.getCodePage(codePage, handle);
}

uint16_t RecordingDevice::setCodePage(uint16_t codePage, uint16_t handle) {
    if (auto rc = record("VioSetCp", join(codePage, handle))) return *rc;
    return screen_.setCodePage(codePage, handle);
}

uint16_t RecordingDevice::beep(uint32_t frequency, uint32_t duration) {
    if (auto rc = record("DosBeep", join(frequency, duration))) return *rc;
    return screen_.beep(frequency, duration);
}

uint16_t RecordingDevice::sleep(uint32_t milliseconds) {
    if (auto rc = record("DosSleep", join(milliseconds))) return *rc;
    return screen_.sleep(milliseconds);
}

uint16_t RecordingDevice::toneOn(uint32_t frequency) {
    if (auto rc = record("DosToneOn", join(frequency))) return *rc;
    return screen_.toneOn(frequency);
}

uint16_t RecordingDevice::toneOff() {
    if (auto rc = record("DosToneOff", "")) return *rc;
    return screen_.toneOff();
}

}  // namespace test_support
