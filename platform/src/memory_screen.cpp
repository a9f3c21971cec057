/*
 * Plays the keyboard and the speaker in memory: keystrokes come from a queue, and sounds are
 * recorded in beeps_. Keys enter through queueKey and leave through takeKey, which keep the
 * kKeyHeld flag in readiness_ in step with the queue. One further key can be scheduled to arrive
 * after a number of polls; peekKey and a non-waiting readKey count towards it.
 */
#include "platform/memory_screen.h"

#include <thread>

namespace platform {

uint16_t MemoryScreen::peekKey(KBDKEYINFO* key, uint16_t handle) {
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
    // A waiting read polls just once, so it brings the scheduled key in at once; otherwise it
    // would fail with SERVICE_NO_KEY although a key is due.
    if (wait == KBD_WAIT && keys_.empty() && peeksUntilKey_ != 0) {
        peeksUntilKey_ = 0;
        readiness_.clear(KeyReadiness::kKeyScheduled);
        queueKey(scheduledKey_);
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

uint16_t MemoryScreen::beep(uint32_t frequency, uint32_t duration) {
    beeps_.push_back({frequency, duration});
    return SERVICE_OK;
}

uint16_t MemoryScreen::sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return SERVICE_OK;
}

uint16_t MemoryScreen::toneOn(uint32_t frequency) {
    // A tone still sounding is recorded with its own length before the new one takes its place.
    toneOff();
    toneFrequency_ = frequency;
    toneSince_ = std::chrono::steady_clock::now();
    return SERVICE_OK;
}

uint16_t MemoryScreen::toneOff() {
    // Frequency 0 stands for silence, so switching off twice records one beep.
    if (toneFrequency_ == 0) return SERVICE_OK;
    const auto sounded = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - toneSince_);
    beeps_.push_back({toneFrequency_, static_cast<uint32_t>(sounded.count())});
    toneFrequency_ = 0;
    return SERVICE_OK;
}

void MemoryScreen::queueKey(const Keystroke& key) {
    keys_.push_back(key);
    readiness_.set(KeyReadiness::kKeyHeld);
}

void MemoryScreen::pushKey(uint8_t character, uint8_t scanCode) { queueKey({character, scanCode}); }

void MemoryScreen::scheduleKey(uint8_t character, uint64_t peeks, uint8_t scanCode) {
    if (peeks == 0) {
        pushKey(character, scanCode);
        return;
    }
    // There is room for one scheduled key: a second call replaces a key that has not yet arrived.
    scheduledKey_ = {character, scanCode};
    // The key arrives on the peek after `peeks` empty ones.
    peeksUntilKey_ = peeks + 1;
    readiness_.set(KeyReadiness::kKeyScheduled);
}

void MemoryScreen::countPeek() {
    // Callers count before they look at the queue. With peeks 2 the counter starts at 3, two polls
    // find nothing, and the third brings it to 0 and finds the key.
    if (peeksUntilKey_ != 0 && --peeksUntilKey_ == 0) {
        readiness_.clear(KeyReadiness::kKeyScheduled);
        queueKey(scheduledKey_);
    }
}

bool MemoryScreen::takeKey(Keystroke* key) {
    if (keys_.empty()) return false;
    if (key) *key = keys_.front();
    keys_.pop_front();
    if (keys_.empty()) readiness_.clear(KeyReadiness::kKeyHeld);
    return true;
}

}  // namespace platform
