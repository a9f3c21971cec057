#include "terminal/terminal_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "emulator.h"
#include "expected_cell.h"
#include "platform/device.h"
#include "platform/key_readiness.h"
#include "pseudo_terminal.h"
#include "terminal/palette.h"

using platform::terminal::ansiColorOf;
using platform::terminal::TerminalDevice;
using test_support::Emulator;
using test_support::eventually;
using test_support::PseudoTerminal;
using test_support::sameModes;
using test_support::waitForChild;

namespace {

const char kTerm[] = "xterm-256color";
// How its cells look: 16 colours, plain text in the terminal's own.
const test_support::LookRules kXtermLook{true, true, platform::ScreenBuffer::kBlankAttr};
const std::string kHeart = "\xe2\x99\xa5";
const std::string kShowCursor = "\x1b[?25h";
const std::string kFrameEnd = "\x1b[?2026l";

std::unique_ptr<TerminalDevice> startOn(const PseudoTerminal& pty, const char* term = kTerm) {
    std::string error;
    auto device = TerminalDevice::start({pty.slave(), pty.slave(), term, 1}, &error);
    EXPECT_NE(device, nullptr) << error;
    return device;
}

void writeHeart(TerminalDevice& device, uint16_t row, uint16_t col) {
    const char heart = 3;
    const uint8_t attr = 0x0C;
    device.writeCharStrAttr(&heart, 1, row, col, &attr, 0);
}

// The restore has come: in frames as short as the tests' it alone ends synchronized output, and
// it ends with the cursor shown (which a frame may do too).
bool restoreArrived(const std::string& sent) {
    return sent.find("\x1b[?2026l") != std::string::npos && sent.ends_with(kShowCursor);
}

bool keyWaiting(TerminalDevice& device) {
    KBDKEYINFO key{};
    return device.peekKey(&key, 0) == SERVICE_OK && (key.fbStatus & KEY_STATUS_WAITING) != 0;
}

TEST(TerminalDevice, RunsNonCanonicalWithoutEchoAndRestoresTheModes) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const termios running = pty.modes();
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(running.c_lflag & ISIG, 0u) << "^C and ^Z must still raise their signals";
    EXPECT_EQ(running.c_cc[VMIN], 1);
    EXPECT_EQ(running.c_iflag & IXON, 0u) << "^S would stop the painter's output";
    device->finish();
    EXPECT_TRUE(sameModes(pty.modes(), before));
    const std::string sent = pty.readUntilContains(kShowCursor);
    EXPECT_NE(sent.find(kShowCursor), std::string::npos) << "the cursor is left hidden";
}

struct SizeCase {
    int windowColumns, windowRows;
    uint16_t columns, rows;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.windowColumns << " x " << c.windowRows;
}

class TerminalDeviceSize : public ::testing::TestWithParam<SizeCase> {};

// The screen takes the window's size, clamped to 1..255; a window that gives no size is 80 × 25.
TEST_P(TerminalDeviceSize, AnswersAColourTextModeOfTheWindowsSize) {
    const SizeCase& c = GetParam();
    PseudoTerminal pty(c.windowColumns, c.windowRows);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    VIOMODEINFO mode{};
    mode.length = VIOMODEINFO_QUERY_LENGTH;
    ASSERT_EQ(device->getMode(&mode, 0), SERVICE_OK);
    EXPECT_EQ(mode.fbType, MODE_TYPE_COLOR);
    EXPECT_EQ(mode.colorBits, 4);
    EXPECT_EQ(mode.col, c.columns);
    EXPECT_EQ(mode.row, c.rows);
    EXPECT_EQ(mode.vres, c.rows * 16);
}

INSTANTIATE_TEST_SUITE_P(Windows, TerminalDeviceSize,
                         ::testing::Values(SizeCase{30, 10, 30, 10}, SizeCase{1, 1, 1, 1},
                                           SizeCase{300, 400, 255, 255}, SizeCase{0, 0, 80, 25}));

TEST(TerminalDevice, CellUnderTheCursorReadsAttributeSevenAtStart) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    uint16_t row = 99, col = 99;
    ASSERT_EQ(device->getCurPos(&row, &col, 0), SERVICE_OK);
    uint8_t cell[2] = {};
    uint16_t length = sizeof cell;
    ASSERT_EQ(device->readCellStr(cell, &length, row, col, 0), SERVICE_OK);
    EXPECT_EQ(cell[1], 7);
}

TEST(TerminalDevice, PeekedKeyStaysWaitingAndReadable) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(keyWaiting(*device));
    pty.type("q");
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
    EXPECT_TRUE(keyWaiting(*device)) << "a second peek must see the same key";
    device->finish();
    EXPECT_EQ(pty.readTypedByte(), 'q');
}

// The services call the terminal device's cursor move and one-cell write inline, as the memory
// screen's own: the cell must still be marked and the frame thread woken, and a cursor move alone
// after a quiet spell must reach the terminal too.
TEST(TerminalDevice, ServicesCallingItDirectlyStillMarkAndWakeTheFrameThread) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    platform::installDevice(device.get());
    const char heart = 3;
    const uint8_t attr = 0x0C;
    ASSERT_EQ(VioWrtCharStrAtt(&heart, 1, 2, 3, &attr, 0), SERVICE_OK);
    EXPECT_TRUE(device->buffer().written(2, 3));
    EXPECT_FALSE(device->buffer().written(2, 4));
    const std::string first = pty.readUntilContains(kHeart);
    EXPECT_NE(first.find("\x1b[3;4H"), std::string::npos) << "the cell was not addressed";
    // A whole frame's time with nothing changing, so the frame thread goes idle.
    pty.readUntil([](const std::string&) { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(VioSetCurPos(7, 20, 0), SERVICE_OK);
    const std::string moved = pty.readUntilContains("\x1b[8;21H");
    EXPECT_NE(moved.find("\x1b[8;21H"), std::string::npos) << "the cursor's move was not sent";
    platform::installDevice(nullptr);
}

// The peek through the services reads the frame thread's key flag without a call: a keystroke
// decoded from bytes the program's thread read before the frame thread saw them must keep it
// set. Two keys typed at once and read one at a time, often enough to lose that race.
TEST(TerminalDevice, SecondOfTwoKeysTypedAtOnceStaysWaitingForTheServicesPeek) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    platform::installDevice(device.get());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        pty.type("ab");
        KBDKEYINFO key{};
        for (int tries = 0; tries < 100000 && !(key.fbStatus & KEY_STATUS_WAITING); ++tries) {
            ASSERT_EQ(KbdCharIn(&key, KBD_NOWAIT, 0), SERVICE_OK);
        }
        ASSERT_EQ(key.character, 'a');
        KBDKEYINFO peeked{};
        ASSERT_EQ(KbdPeek(&peeked, 0), SERVICE_OK);
        EXPECT_NE(peeked.fbStatus & KEY_STATUS_WAITING, 0) << "the typed b is not seen";
        EXPECT_EQ(peeked.character, 'b');
        ASSERT_EQ(KbdCharIn(&key, KBD_NOWAIT, 0), SERVICE_OK);
        EXPECT_EQ(key.character, 'b');
    }
    platform::installDevice(nullptr);
}

// With output flow control on, ^S would stop the terminal's output and block the painter in its
// next write; in the running modes it is a key like any other.
TEST(TerminalDevice, CtrlSIsAKeyAndStopsNoOutput) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    // The first frame (cursor and all) is out, so the frames while ^S waits send nothing. The
    // flush wrote it whole.
    writeHeart(*device, 0, 0);
    device->flush();
    pty.readUntil([](const std::string& s) { return !s.empty(); });
    pty.type("\x13");
    const bool seen = eventually([&] { return keyWaiting(*device); });
    // Output restarted, so the teardown's writes cannot block when the test fails.
    if (!seen) pty.type("\x11");
    ASSERT_TRUE(seen) << "^S was taken by flow control";
    writeHeart(*device, 1, 1);
    device->flush();
    EXPECT_NE(pty.readUntilContains("\x1b[2;2H").find("\x1b[2;2H"), std::string::npos);
}

// Every cell of a run, of a repeated cell running on into the next row and of a scrolled
// rectangle reaches the terminal: replayed into libvterm, the window shows the logical screen
// there, and nothing where the program never wrote.
TEST(TerminalDevice, MultiCellWritesAndScrollsReachTheTerminal) {
    constexpr int kColumns = 12, kRows = 6;
    PseudoTerminal pty(kColumns, kRows);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const uint8_t run = 0x1E;
    device->writeCharStrAttr("abc", 3, 0, 2, &run, 0);
    const uint8_t repeated[2] = {3, 0x4F};
    device->writeNCell(repeated, 5, 1, 9, 0);
    const uint8_t lines = 0x2A;
    device->writeCharStrAttr("0123", 4, 3, 0, &lines, 0);
    device->writeCharStrAttr("4567", 4, 4, 0, &lines, 0);
    device->flush();
    const uint8_t fill[2] = {' ', 0x70};
    device->scrollUp(3, 0, 5, 3, 1, fill, 0);
    device->flush();
    device->finish();
    Emulator vt(kColumns, kRows);
    // The pty may hand the writes over in pieces.
    vt.feed(pty.readUntil(restoreArrived));

    std::vector<bool> written(kColumns * kRows, false);
    auto mark = [&](int row, int col, int count) {
        for (int i = row * kColumns + col; i < row * kColumns + col + count; ++i) written[i] = true;
    };
    mark(0, 2, 3);
    mark(1, 9, 5);
    for (int row = 3; row <= 5; ++row) mark(row, 0, 4);
    // The scroll moved "4567" up a row and blanked the bottom of the rectangle.
    uint8_t moved[2] = {};
    uint16_t length = sizeof moved;
    ASSERT_EQ(device->readCellStr(moved, &length, 3, 0, 0), SERVICE_OK);
    ASSERT_EQ(moved[0], '4');
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
            const VTermScreenCell shown = vt.cell(row, col);
            if (!written[row * kColumns + col]) {
                EXPECT_EQ(shown.chars[0], 0u) << "a cell never written was sent";
                continue;
            }
            uint8_t cell[2] = {};
            length = sizeof cell;
            ASSERT_EQ(device->readCellStr(cell, &length, row, col, 0), SERVICE_OK);
            const char* wrong = test_support::mismatch(shown, cell[0], cell[1], kXtermLook);
            EXPECT_EQ(wrong, nullptr) << wrong;
        }
    }
}

// Plain text (the screen's first attribute) is in the terminal's own colours unless
// CONIO_COLORS=exact asks for the old console's light grey on black; other attributes are in
// colours either way.
TEST(TerminalDevice, PlainTextColoursFollowTheEnvironment) {
    const struct {
        const char* setting;  // nullptr: unset
        bool exact;
    } cases[] = {{nullptr, false}, {"exact", true}, {"other", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting) {
            setenv("CONIO_COLORS", c.setting, 1);
        } else {
            unsetenv("CONIO_COLORS");
        }
        PseudoTerminal pty;
        auto device = startOn(pty);
        unsetenv("CONIO_COLORS");
        ASSERT_NE(device, nullptr);
        const uint8_t plain = platform::ScreenBuffer::kBlankAttr, blue = 0x1F;
        device->writeCharStrAttr("ab", 2, 0, 0, &plain, 0);
        device->writeCharStrAttr("c", 1, 0, 2, &blue, 0);
        device->finish();
        Emulator vt(80, 25);
        vt.feed(pty.readUntil(restoreArrived));
        const VTermScreenCell a = vt.cell(0, 0), cell = vt.cell(0, 2);
        EXPECT_EQ(a.chars[0], static_cast<uint32_t>('a'));
        EXPECT_EQ(Emulator::indexOf(a.fg), c.exact ? 7 : -1);
        EXPECT_EQ(Emulator::indexOf(a.bg), c.exact ? 0 : -1);
        EXPECT_EQ(Emulator::indexOf(cell.fg), 15);
        EXPECT_EQ(Emulator::indexOf(cell.bg), 4);
    }
}

// A key typed before the start is seen too.
TEST(TerminalDevice, KeyTypedBeforeTheStartIsWaiting) {
    PseudoTerminal pty;
    pty.type("x");
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
}

TEST(TerminalDevice, FrameClockSendsWrittenCellsWithoutAFlush) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 2, 3);
    // The frame goes out from a later service call once the clock has ticked.
    std::string sent;
    EXPECT_TRUE(eventually([&] {
        KBDKEYINFO key{};
        device->peekKey(&key, 0);
        sent += pty.readUntil([](const std::string& s) { return !s.empty(); },
                              std::chrono::milliseconds(5));
        return sent.find(kHeart) != std::string::npos;
    }));
    EXPECT_NE(sent.find("\x1b[3;4H"), std::string::npos) << "the cell was not addressed";
}

// A program that takes the buffer only after a frame has gone out, stores a character there and
// then calls nothing: the frame thread, asleep until the next change, must still look.
TEST(TerminalDevice, BufferTakenAfterAFrameIsStillLookedAt) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 0);
    ASSERT_NE(pty.readUntilContains(kHeart).find(kHeart), std::string::npos);
    // Long enough for the frame thread to see nothing left to show and go to sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    void* buffer = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(device->getBuf(&buffer, &length, 0), SERVICE_OK);
    const std::size_t cell = 2 * static_cast<std::size_t>(device->buffer().columns()) + 7;
    // Atomic, as the frame thread reads the cells while the program writes them.
    std::atomic_ref<uint16_t>(static_cast<uint16_t*>(buffer)[cell])
        .store('Z' | 0x07 << 8, std::memory_order_relaxed);
    const std::string sent =
        pty.readUntil([](const std::string& s) { return s.find('Z') != std::string::npos; },
                      std::chrono::seconds(2));
    EXPECT_NE(sent.find("Z"), std::string::npos) << "the stored character never went out";
}

TEST(TerminalDevice, BeepSendsTheFrameThenTheBell) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 0);
    device->beep(3000, 1);
    const std::string sent = pty.readUntilContains("\a");
    const auto heart = sent.find(kHeart);
    ASSERT_NE(heart, std::string::npos);
    EXPECT_GT(sent.find('\a', heart), heart);
}

// A tone cannot be held on a terminal: the bell rings once, as it starts, and not as it ends.
TEST(TerminalDevice, ToneRingsTheBellOnce) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->toneOn(440), SERVICE_OK);
    EXPECT_NE(pty.readUntilContains("\a").find('\a'), std::string::npos);
    ASSERT_EQ(device->toneOff(), SERVICE_OK);
    writeHeart(*device, 0, 0);
    device->flush();
    EXPECT_EQ(pty.readUntilContains(kHeart).find('\a'), std::string::npos);
}

// Cells keep their codes; a new page shows them, those already sent too, in its characters,
// and typed characters come as its codes.
TEST(TerminalDevice, CodePageShowsTheCellsAndTurnsTypedCharacters) {
    constexpr int kColumns = 10, kRows = 3;
    PseudoTerminal pty(kColumns, kRows);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const uint8_t attr = 0x07;
    device->writeCharStrAttr("\x8F\xE0\xA8", 3, 1, 0, &attr, 0);
    device->flush();
    EXPECT_EQ(device->setCodePage(1252, 0), SERVICE_BAD_ARGUMENT);
    ASSERT_EQ(device->setCodePage(866, 0), SERVICE_OK);
    uint16_t page = 0;
    ASSERT_EQ(device->getCodePage(&page, 0), SERVICE_OK);
    EXPECT_EQ(page, 866);
    device->flush();
    pty.type("\u0416");
    KBDKEYINFO key{};
    ASSERT_EQ(device->readKey(&key, KBD_WAIT, 0), SERVICE_OK);
    EXPECT_EQ(key.character, 0x86);
    device->finish();
    Emulator vt(kColumns, kRows);
    vt.feed(pty.readUntil([](const std::string& s) { return s.ends_with(kShowCursor); }));
    const char32_t shown[] = {U'\u041F', U'\u0440', U'\u0438'};  // При
    for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(vt.cell(1, col).chars[0], static_cast<uint32_t>(shown[col])) << col;
    }
}

// The program waits the beep's duration, as the service does, though a terminal bell has none.
TEST(TerminalDevice, BeepKeepsItsDuration) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const auto start = std::chrono::steady_clock::now();
    device->beep(3000, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// A sleep is a wait: the screen the program left is on the terminal while it lasts, and the
// program waits the whole time asked, seconds and milliseconds.
TEST(TerminalDevice, SleepShowsTheScreenAndKeepsItsDuration) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 1, 2);
    std::atomic<bool> slept{false};
    std::chrono::steady_clock::duration took{};
    std::thread sleeper([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(device->sleep(1500), SERVICE_OK);
        took = std::chrono::steady_clock::now() - start;
        slept = true;
    });
    const std::string sent = pty.readUntilContains(kHeart);
    const bool shownDuringTheSleep = !slept;
    sleeper.join();
    EXPECT_NE(sent.find(kHeart), std::string::npos);
    EXPECT_TRUE(shownDuringTheSleep);
    EXPECT_GE(took, std::chrono::milliseconds(1500));
}

// A device started with ESCDELAY as given (nullptr: unset).
std::unique_ptr<TerminalDevice> startWithEscapeDelay(const PseudoTerminal& pty, const char* delay) {
    if (delay != nullptr) {
        setenv("ESCDELAY", delay, 1);
    } else {
        unsetenv("ESCDELAY");
    }
    auto device = startOn(pty);
    unsetenv("ESCDELAY");
    return device;
}

KBDKEYINFO readKeyWaiting(TerminalDevice& device) {
    KBDKEYINFO key{};
    EXPECT_EQ(device.readKey(&key, KBD_WAIT, 0), SERVICE_OK);
    return key;
}

// A device started as the start-up starts it, asking where the terminal's cursor is; the
// terminal answers by typing `answer` once asked. `asked`, when given, gets what the device sent
// up to and with the question.
std::unique_ptr<TerminalDevice> startAskingTheCursor(PseudoTerminal& pty, const std::string& answer,
                                                     std::string* asked = nullptr) {
    pty.answerCursorQueries(false);
    std::thread terminal([&] {
        const std::string sent = pty.readUntilContains("\x1b[6n");
        if (asked != nullptr) *asked = sent;
        pty.type(answer);
    });
    std::string error;
    TerminalDevice::Options options{pty.slave(), pty.slave(), kTerm, 1};
    options.askCursorPosition = true;
    auto device = TerminalDevice::start(options, &error);
    terminal.join();
    if (device == nullptr) ADD_FAILURE() << error;
    return device;
}

// A lone ESC is Escape once the delay has passed without more, and not long after: the margin
// is loose for a shared machine, but less than the long delay itself, so a delay waited twice
// (or a longer one of the reader's own) fails.
TEST(TerminalDevice, LoneEscapeIsDecidedAfterTheEscapeDelay) {
    struct Case {
        const char* setting;
        int delayMillis;
    };
    for (const Case c : {Case{nullptr, 100}, Case{"1500", 1500}}) {
        SCOPED_TRACE(c.delayMillis);
        PseudoTerminal pty;
        auto device = startWithEscapeDelay(pty, c.setting);
        ASSERT_NE(device, nullptr);
        const auto typed = std::chrono::steady_clock::now();
        pty.type("\x1b");
        const KBDKEYINFO key = readKeyWaiting(*device);
        const auto waited = std::chrono::steady_clock::now() - typed;
        EXPECT_EQ(key.character, 27);
        EXPECT_EQ(key.scanCode, 1);
        EXPECT_GE(waited, std::chrono::milliseconds(c.delayMillis));
        EXPECT_LT(waited, std::chrono::milliseconds(c.delayMillis + 1000));
    }
}

// An arrow key whose bytes arrive apart (ssh, a loaded machine) is one key while each byte comes
// within the delay of the one before, however long the whole takes; past it, ESC is Escape and
// the rest are their characters.
TEST(TerminalDevice, SplitArrowKeyWithinTheEscapeDelayIsOneKey) {
    struct Case {
        const char* setting;
        std::string bytes;  // typed one at a time
        int gapMillis;
        std::vector<std::pair<int, int>> keys;  // character, scan code
    };
    const Case cases[] = {
        {nullptr, "\x1b[A", 30, {{0, 72}}},
        {"300", "\x1b[1;5A", 90, {{0, 141}}},  // 450 ms in all
        {"30", "\x1b[A", 90, {{27, 1}, {'[', 0x1A}, {'A', 0x1E}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "default") + " delay, " +
                     std::to_string(c.gapMillis) + " ms apart");
        PseudoTerminal pty;
        auto device = startWithEscapeDelay(pty, c.setting);
        ASSERT_NE(device, nullptr);
        std::thread typist([&] {
            for (const char byte : c.bytes) {
                pty.type(std::string(1, byte));
                std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMillis));
            }
        });
        std::vector<std::pair<int, int>> keys;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const KBDKEYINFO key = readKeyWaiting(*device);
            keys.emplace_back(key.character, key.scanCode);
        }
        typist.join();
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(keyWaiting(*device));
    }
}

// Bytes the frame thread saw arrive but that were read elsewhere before the program looked (by a
// read waiting beside it, or another reader of the terminal) are not a key: a peek must not
// promise one that a read would then wait for, and the keyboard is watched again.
TEST(TerminalDevice, BytesSeenThenTakenElsewhereAreNoKey) {
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const platform::KeyReadiness* readiness = device->directKeys();
    ASSERT_NE(readiness, nullptr);
    pty.type("q");
    ASSERT_TRUE(eventually([&] { return readiness->has(platform::KeyReadiness::kBytesWaiting); }));
    char taken = 0;
    ASSERT_EQ(read(pty.slave(), &taken, 1), 1);
    EXPECT_EQ(taken, 'q');
    EXPECT_FALSE(keyWaiting(*device));
    EXPECT_FALSE(readiness->keyMayWait());
    pty.type("x");
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
    EXPECT_EQ(readKeyWaiting(*device).character, 'x');
}

// Ctrl+C, Ctrl+Z and Ctrl+\ raise their signals until the program asks for them as keys (or
// CONIO_CTRL_KEYS asks from the start); the user's modes come back at the end either way.
TEST(TerminalDevice, CtrlKeysAsKeysOnRequest) {
    for (const bool fromTheEnvironment : {false, true}) {
        SCOPED_TRACE(fromTheEnvironment ? "CONIO_CTRL_KEYS=1" : "setCtrlKeys");
        PseudoTerminal pty;
        const termios before = pty.modes();
        if (fromTheEnvironment) setenv("CONIO_CTRL_KEYS", "1", 1);
        auto device = startOn(pty);
        unsetenv("CONIO_CTRL_KEYS");
        ASSERT_NE(device, nullptr);
        if (!fromTheEnvironment) {
            EXPECT_NE(pty.modes().c_lflag & ISIG, 0u);
            ASSERT_EQ(device->setCtrlKeys(true, 0), SERVICE_OK);
        }
        EXPECT_EQ(pty.modes().c_lflag & ISIG, 0u);
        pty.type("\x03\x1a\x1c");
        std::vector<std::pair<int, int>> keys;
        for (int i = 0; i < 3; ++i) {
            const KBDKEYINFO key = readKeyWaiting(*device);
            keys.emplace_back(key.character, key.scanCode);
        }
        EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{3, 0x2E}, {26, 0x2C}, {28, 0x2B}}));
        ASSERT_EQ(device->setCtrlKeys(false, 0), SERVICE_OK);
        EXPECT_NE(pty.modes().c_lflag & ISIG, 0u);
        device->finish();
        EXPECT_TRUE(sameModes(pty.modes(), before));
    }
}

// Asked to, the device starts its cursor where the terminal says its own is, and the keys typed
// around the answer are read in order.
TEST(TerminalDevice, StartsWhereTheTerminalsCursorIs) {
    PseudoTerminal pty(30, 10);
    auto device = startAskingTheCursor(pty, "kx\x1b[4;7Ry");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->buffer().cursorRow(), 3);
    EXPECT_EQ(device->buffer().cursorColumn(), 6);
    EXPECT_TRUE(keyWaiting(*device)) << "the keys typed before the answer are waiting";
    for (const char key : {'k', 'x', 'y'}) EXPECT_EQ(readKeyWaiting(*device).character, key);
    EXPECT_FALSE(keyWaiting(*device)) << "the answer was taken for a key";
}

// With the question of its cursor place, the terminal is asked which shape the user's cursor
// has (in the same write, ahead of it); a block the program asked for then ends with that shape
// rather than the default-shape request, which xterm takes for a blinking block. The answer is no
// key; a key typed before it is kept.
TEST(TerminalDevice, BlockEndsWithTheShapeTheTerminalSaid) {
    struct Case {
        const char* typed;  // what the terminal sends back
        const char* blockEnd;
    };
    const Case cases[] = {
        {"k\x1bP1$r4 q\x1b\\\x1b[1;1R", "\x1b[4 q"},  // a steady underline
        {"k\x1bP1$r6 q\x1b\\\x1b[1;1R", "\x1b[6 q"},  // a steady bar
        {"k\x1bP0$r\x1b\\\x1b[1;1R", "\x1b[0 q"},     // the question unknown
        {"k\x1b[1;1R", "\x1b[0 q"},                   // no answer to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockEnd + 1);
        PseudoTerminal pty(30, 10);
        std::string asked;
        auto device = startAskingTheCursor(pty, c.typed, &asked);
        ASSERT_NE(device, nullptr);
        EXPECT_NE(asked.find("\x1bP$q q\x1b\\\x1b[?1036$p\x1b[6n"), std::string::npos)
            << "the shape was not asked with the place";
        EXPECT_EQ(readKeyWaiting(*device).character, 'k');
        EXPECT_FALSE(keyWaiting(*device)) << "the answer was taken for a key";
        const VIOCURSORINFO block{0, 15, 0, CURSOR_ATTR_VISIBLE};
        device->setCurType(&block, 0);
        device->flush();
        device->finish();
        const std::string sent = pty.readUntil(restoreArrived);
        ASSERT_NE(sent.find("\x1b[2 q"), std::string::npos) << "the block was not shown";
        EXPECT_EQ(sent.substr(sent.rfind("\x1b[?2026l")),
                  std::string("\x1b[?2026l\x1b(B\x1b[m") + c.blockEnd + "\x1b[?12l\x1b[?25h")
            << "the ending's bytes";
    }
}

// Where the terminal says that Alt does not send ESC first (xterm's default, which sets the key's
// eighth bit instead), the device turns that on while the program has the terminal and off
// again at each hand-over and at the end; where it is on already, or the terminal does not say,
// the mode is left alone.
TEST(TerminalDevice, AltSendsEscapeWhileTheProgramHasTheTerminal) {
    constexpr const char* kOn = "\x1b[?1036h";
    constexpr const char* kOff = "\x1b[?1036l";
    struct Case {
        const char* answer;
        bool turnedOn;
    };
    const Case cases[] = {
        {"\x1b[?1036;2$y\x1b[1;1R", true},
        {"\x1b[?1036;1$y\x1b[1;1R", false},
        {"\x1b[1;1R", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.answer)));
        PseudoTerminal pty(30, 10);
        auto device = startAskingTheCursor(pty, c.answer);
        ASSERT_NE(device, nullptr);
        pty.answerCursorQueries(true);
        EXPECT_FALSE(keyWaiting(*device)) << "the answer was taken for a key";
        writeHeart(*device, 0, 0);
        device->flush();
        EXPECT_EQ(pty.readUntilContains(kHeart).find(kOn) != std::string::npos, c.turnedOn);
        pty.type("\x1bx");
        const KBDKEYINFO alt = readKeyWaiting(*device);
        EXPECT_EQ(alt.scanCode, 0x2D) << "Alt+X";
        ASSERT_TRUE(device->handOver());
        EXPECT_EQ(pty.readUntil(restoreArrived).find(kOff) != std::string::npos, c.turnedOn);
        std::thread answering([&] { pty.readUntilContains("\x1b[6n"); });
        const bool tookBack = device->takeBack();
        answering.join();
        ASSERT_TRUE(tookBack);
        device->flush();
        EXPECT_EQ(pty.readUntilContains(kHeart).find(kOn) != std::string::npos, c.turnedOn)
            << "not on again after the take-back";
        device->finish();
        const std::string ending = pty.readUntil(restoreArrived);
        EXPECT_EQ(ending.find(kOff) != std::string::npos, c.turnedOn);
        EXPECT_EQ(ending.find(kOn), std::string::npos);
    }
}

// With the cursor hidden, a frame may leave the terminal's cursor where the device cannot tell
// (after a glyph of ambiguous width here). The hand-over puts it at the console's cursor, so that
// a child's text starts there and a child that leaves it alone is seen to: the console's cursor
// then stays where the program's own text put it meanwhile.
TEST(TerminalDevice, AHandOverWithTheCursorHiddenLeavesTheTerminalsCursorKnown) {
    PseudoTerminal pty(30, 10);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const VIOCURSORINFO hidden{0, 15, 0, CURSOR_ATTR_HIDDEN};
    device->setCurType(&hidden, 0);
    device->setCurPos(0, 0, 0);
    writeHeart(*device, 0, 0);
    device->flush();
    pty.readUntilContains(kHeart);
    ASSERT_TRUE(device->handOver());
    // Back to the first column of the row the heart left it on; the answerer will say row 1,
    // column 1.
    const std::string restore = pty.readUntil(restoreArrived);
    EXPECT_TRUE(restore.starts_with("\x1b[1G"))
        << testing::PrintToString(restore) << ": the cursor was not put at the console's";
    // Meanwhile the program writes, as it would reading a child through a pipe.
    device->setCurPos(5, 3, 0);
    std::thread answering([&] { pty.readUntilContains("\x1b[6n"); });
    const bool tookBack = device->takeBack();
    answering.join();
    ASSERT_TRUE(tookBack);
    EXPECT_EQ(device->buffer().cursorRow(), 5);
    EXPECT_EQ(device->buffer().cursorColumn(), 3);
}

// A child reads the keys typed while it has the terminal; after the take-back no key is waiting,
// and one typed then is seen.
TEST(TerminalDevice, KeysTheChildReadIsNoKeyAfterTheTakeBack) {
    PseudoTerminal pty(30, 10);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->handOver());
    EXPECT_FALSE(device->handOver()) << "handed over twice";
    // The child has the user's modes: a line, which it reads whole.
    pty.type("abc\n");
    // The frame thread sees the bytes arrive; the child takes them.
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); }));
    char taken[4];
    ASSERT_EQ(read(pty.slave(), taken, sizeof taken), 4);
    std::thread terminal([&] { pty.readUntilContains("\x1b[6n"); });
    ASSERT_TRUE(device->takeBack());
    terminal.join();
    EXPECT_FALSE(keyWaiting(*device)) << "the child's keys still count as waiting";
    pty.type("z");
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); })) << "a key typed now is not seen";
    EXPECT_EQ(readKeyWaiting(*device).character, 'z');
}

TEST(TerminalDevice, UnknownTerminalTypeFallsBackToAnsi) {
    PseudoTerminal pty;
    auto device = startOn(pty, "no-such-terminal-type");
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 1);
    device->flush();
    EXPECT_NE(
        pty.readUntilContains(kHeart).find("\x1b[1;2H\x1b[0m\x1b[1m\x1b[31m\x1b[40m" + kHeart),
        std::string::npos);
}

TEST(TerminalDevice, TerminalThatCannotMoveTheCursorIsRefused) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    std::string error;
    auto device = TerminalDevice::start({pty.slave(), pty.slave(), "dumb", 1}, &error);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(error.find("cannot move the cursor"), std::string::npos) << error;
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

TEST(TerminalDevice, KeyboardThatIsNotATerminalIsRefused) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string error;
    auto device = TerminalDevice::start({pipeFds[0], pipeFds[1], kTerm, 1}, &error);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// After a resize every written cell inside the new window is sent again, and none outside it;
// shrinking to a single cell and growing past 255 columns are just more of the same.
TEST(TerminalDevice, ResizeRepaintsClippedToTheNewWindow) {
    PseudoTerminal pty(30, 10);
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    writeHeart(*device, 0, 0);
    writeHeart(*device, 8, 25);
    device->flush();
    pty.readUntilContains("\x1b[9;26H");
    struct Step {
        unsigned short columns, rows;
        bool farCellShown;
    };
    for (const Step step : {Step{10, 3, false}, Step{1, 1, false}, Step{300, 300, true}}) {
        SCOPED_TRACE(::testing::Message() << step.columns << " x " << step.rows);
        winsize size{};
        size.ws_col = step.columns;
        size.ws_row = step.rows;
        ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
        raise(SIGWINCH);
        EXPECT_TRUE(eventually([&] { return device->windowColumns() == step.columns; }));
        // The repaint is one write that ends with the cursor's state, hidden or shown, which
        // the forgotten terminal is sent again.
        const std::string sent = pty.readUntil(
            [](const std::string& s) { return s.find("\x1b[?25") != std::string::npos; });
        EXPECT_NE(sent.find("\x1b[1;1H"), std::string::npos) << "the cell at the top left";
        EXPECT_EQ(sent.find("\x1b[9;26H") != std::string::npos, step.farCellShown);
    }
}

// Runs `body` in a child that has the device on the pty, and returns the child's pid once the
// device is running there. `prepare` runs in the child before the device starts.
pid_t childWithDevice(PseudoTerminal& pty, const std::function<void(TerminalDevice&)>& body,
                      const std::function<void()>& prepare = nullptr) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(ready[0]);
        // The master is the test's alone, so closing it there hangs the terminal up.
        close(pty.master());
        // The cases expect the quit signals' default actions, whatever the test run inherited
        // (nohup, for one, starts it with SIGHUP ignored); a case that wants one ignored says so.
        for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(sig, SIG_DFL);
        if (prepare) prepare();
        std::string error;
        auto device = TerminalDevice::start({pty.slave(), pty.slave(), kTerm, 1}, &error);
        if (!device) _exit(100);
        writeHeart(*device, 1, 1);
        device->flush();
        if (write(ready[1], "r", 1) != 1) _exit(101);
        body(*device);
        _exit(0);
    }
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}

void busyWithServices(TerminalDevice& device) {
    for (;;) {
        writeHeart(device, 0, 0);
        KBDKEYINFO key{};
        device.peekKey(&key, 0);
    }
}

void stuckOutsideTheServices(TerminalDevice&) {
    for (;;) pause();
}

struct SignalCase {
    const char* name;
    int sig;
    void (*body)(TerminalDevice&);
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TerminalDeviceSignal : public ::testing::TestWithParam<SignalCase> {};

// Each of these signals restores the terminal and then ends the process by that signal, both
// when the program keeps calling the services and when it never calls them again.
TEST_P(TerminalDeviceSignal, RestoresTheTerminalThenDiesByTheSignal) {
    const SignalCase& c = GetParam();
    PseudoTerminal pty;
    const termios before = pty.modes();
    const pid_t child = childWithDevice(pty, c.body);
    ASSERT_GT(child, 0);
    pty.readUntilContains(kHeart);
    kill(child, c.sig);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the child did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    const std::string rest = pty.readUntilContains(kShowCursor);
    EXPECT_NE(rest.find(kShowCursor), std::string::npos) << "the cursor was not shown again";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalDeviceSignal,
                         ::testing::Values(SignalCase{"IntBusy", SIGINT, busyWithServices},
                                           SignalCase{"TermBusy", SIGTERM, busyWithServices},
                                           SignalCase{"HupBusy", SIGHUP, busyWithServices},
                                           SignalCase{"QuitBusy", SIGQUIT, busyWithServices},
                                           SignalCase{"TermStuck", SIGTERM,
                                                      stuckOutsideTheServices},
                                           SignalCase{"IntStuck", SIGINT, stuckOutsideTheServices}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether `sig` has a handler now.
bool caught(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

// Signals ignored when the program starts (under nohup, say) stay ignored while it runs and
// after it: the quit signals, one the program may raise itself (SIGPIPE) and those caught only
// once the start-up is over (SIGUSR1, a real-time signal).
class TerminalDeviceIgnoredSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalDeviceIgnoredSignal, StaysIgnored) {
    const int sig = GetParam();
    struct sigaction ignore {
    }, saved{}, during{}, after{}, byDefault{}, witnessSaved{};
    ignore.sa_handler = SIG_IGN;
    byDefault.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(sig, &ignore, &saved), 0);
    // The witness of the start-up's end: caught then, as its action is the default.
    ASSERT_EQ(sigaction(SIGVTALRM, &byDefault, &witnessSaved), 0);
    {
        PseudoTerminal pty;
        auto device = startOn(pty);
        ASSERT_NE(device, nullptr);
        // The start-up is over once the signals it leaves for later are caught.
        ASSERT_TRUE(eventually([] { return caught(SIGVTALRM); })) << "SIGVTALRM never caught";
        sigaction(sig, nullptr, &during);
        device->finish();
        sigaction(sig, nullptr, &after);
    }
    sigaction(sig, &saved, nullptr);
    sigaction(SIGVTALRM, &witnessSaved, nullptr);
    EXPECT_EQ(during.sa_handler, SIG_IGN) << strsignal(sig) << " was caught while running";
    EXPECT_EQ(after.sa_handler, SIG_IGN) << strsignal(sig) << " after the finish";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalDeviceIgnoredSignal,
                         ::testing::Values(SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGPIPE,
                                           SIGUSR1, SIGRTMIN + 2),
                         [](const auto& info) {
                             return info.param == SIGRTMIN + 2
                                        ? std::string("RTMIN2")
                                        : std::string(sigabbrev_np(info.param));
                         });

// A handler the program installs after start-up is its own for good: the signal reaches it
// alone while the device runs, and finishing puts nothing back over it.
class TerminalDeviceProgramsHandler : public ::testing::TestWithParam<int> {};

volatile sig_atomic_t programsHandlerRan = 0;

TEST_P(TerminalDeviceProgramsHandler, IsKept) {
    const int sig = GetParam();
    struct sigaction saved {};
    sigaction(sig, nullptr, &saved);
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    struct sigaction own {};
    own.sa_handler = [](int) { programsHandlerRan = 1; };
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(sigaction(sig, &own, nullptr), 0);
    programsHandlerRan = 0;
    raise(sig);
    EXPECT_EQ(programsHandlerRan, 1);
    device->finish();
    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    sigaction(sig, &saved, nullptr);
    EXPECT_EQ(after.sa_handler, own.sa_handler) << strsignal(sig) << " was taken back";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalDeviceProgramsHandler,
                         ::testing::Values(SIGINT, SIGTSTP, SIGWINCH, SIGUSR1, SIGSEGV),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A child of its own process group, as a shell starts a job: a stop stops it there, since its
// parent in the same session could continue it.
void ownProcessGroup() { setpgid(0, 0); }

// Stopping restores the modes; continuing enters them again and repaints every written cell.
TEST(TerminalDevice, StopRestoresAndContinueRepaints) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    const pid_t child = childWithDevice(pty, busyWithServices, ownProcessGroup);
    ASSERT_GT(child, 0);
    pty.readUntilContains(kHeart);
    kill(child, SIGTSTP);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status, true));
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    pty.readUntil([](const std::string&) { return false; }, std::chrono::milliseconds(50));

    kill(child, SIGCONT);
    EXPECT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; }));
    // Both written cells come again, though neither changed.
    const std::string repaint = pty.readUntil([](const std::string& s) {
        return s.find("\x1b[1;1H") != std::string::npos && s.find("\x1b[2;2H") != std::string::npos;
    });
    EXPECT_NE(repaint.find("\x1b[2;2H"), std::string::npos) << "no full repaint after SIGCONT";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

// In an orphaned process group nobody could continue a stopped program, so the system drops the
// stop: the program restores the terminal, is not stopped, and goes on in its modes with a full
// repaint.
TEST(TerminalDevice, StopInAnOrphanedProcessGroupGoesOn) {
    PseudoTerminal pty;
    // A session of its own: the child's group has no parent in its session.
    const pid_t child = childWithDevice(pty, busyWithServices, [] { setsid(); });
    ASSERT_GT(child, 0);
    pty.readUntilContains(kHeart);
    kill(child, SIGTSTP);
    const std::string after = pty.readUntil([](const std::string& s) {
        const auto restored = s.find(kShowCursor);
        return restored != std::string::npos && s.find("\x1b[2;2H", restored) != std::string::npos;
    });
    const auto restored = after.find(kShowCursor);
    EXPECT_NE(restored, std::string::npos) << "the stop did not restore the terminal";
    EXPECT_NE(after.find("\x1b[2;2H", restored), std::string::npos) << "no repaint after the stop";
    int status = 0;
    EXPECT_NE(waitpid(child, &status, WNOHANG | WUNTRACED), child) << "status " << status;
    EXPECT_TRUE(eventually([&] { return (pty.modes().c_lflag & ICANON) == 0; }));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

// Paints a changing cell and sends a frame for each, counting the frames in `*frames` (shared
// with the test), so a terminal that reads nothing soon blocks it in a write.
std::function<void(TerminalDevice&)> floodingFrames(std::atomic<long>* frames) {
    return [frames](TerminalDevice& device) {
        for (int i = 0;; ++i) {
            const char glyph = static_cast<char>(3 + i % 2);
            const uint8_t attr = 0x0C;
            device.writeCharStrAttr(&glyph, 1, 0, 0, &attr, 0);
            device.flush();
            frames->fetch_add(1);
        }
    };
}

// Shared between the test and its child.
std::atomic<long>* sharedCounter() {
    void* memory = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) std::atomic<long>(0);
}

// The child sends no more frames: it is blocked in a write to the full terminal.
bool blockedInAWrite(std::atomic<long>* frames) {
    return eventually([&] {
        const long before = frames->load();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return before > 0 && frames->load() == before;
    });
}

// A terminal that never reads again cannot hold the program: a signal still ends it, by that
// signal, with the modes restored.
TEST(TerminalDevice, SignalEndsTheProgramWhileTheTerminalReadsNothing) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    std::atomic<long>* frames = sharedCounter();
    ASSERT_NE(frames, nullptr);
    const pid_t child = childWithDevice(pty, floodingFrames(frames));
    ASSERT_GT(child, 0);
    ASSERT_TRUE(blockedInAWrite(frames)) << "the terminal's buffer never filled";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "SIGTERM did not end the child";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    munmap(frames, sizeof *frames);
}

// A process forked from the program has no frame thread and no business with the terminal:
// its signals take their default course, and its device goes without touching anything.
TEST(TerminalDevice, ForkedChildLeavesTheTerminalAlone) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "under ThreadSanitizer a child forked while the frame thread runs never "
                    "ends on SIGTERM: its run-time does not support fork with threads running";
#endif
#endif
    PseudoTerminal pty;
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    const termios running = pty.modes();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        device.reset();
        if (write(ready[1], "r", 1) != 1) _exit(101);
        for (;;) pause();
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child did not get rid of its device";
    close(ready[0]);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status));
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(sameModes(pty.modes(), running)) << "the child restored the parent's terminal";
    writeHeart(*device, 0, 0);
    EXPECT_NE(pty.readUntilContains(kHeart).find(kHeart), std::string::npos)
        << "the parent's device stopped drawing";
}

// A SIGINT that comes while the device finishes, stuck sending the last frame to a terminal that
// reads nothing, is not lost: the frame is given up, the terminal restored, and the program ends
// by SIGINT.
TEST(TerminalDevice, SigintWhileFinishingIsNotLost) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    int finishing[2];
    ASSERT_EQ(pipe(finishing), 0);
    const pid_t child = childWithDevice(pty, [&](TerminalDevice& device) {
        close(finishing[0]);
        // Whole screens in new colours, until the terminal's buffer is full and the frame
        // thread is stuck in a write.
        for (int i = 0; i < 300; ++i) {
            const uint8_t cell[2] = {static_cast<uint8_t>(3 + i % 2), static_cast<uint8_t>(i)};
            device.writeNCell(cell, 30 * 10, 0, 0, 0);
            usleep(2000);
        }
        if (write(finishing[1], "f", 1) != 1) _exit(102);
        device.finish();
        _exit(0);
    });
    ASSERT_GT(child, 0);
    close(finishing[1]);
    char c;
    ASSERT_EQ(read(finishing[0], &c, 1), 1) << "the child never began to finish";
    close(finishing[0]);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the finish never ended";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

// The terminal goes away (hung up) while the program paints. It ends as a hang-up ends a
// program: by SIGHUP, whether the signal or a failed write comes first; where SIGHUP is ignored,
// with a message and status 1.
struct HangupCase {
    const char* name;
    void (*prepare)();
    bool hangupIgnored;
};

void PrintTo(const HangupCase& c, std::ostream* os) { *os << c.name; }

void noPreparation() {}

// The pty becomes the child's controlling terminal, so the hang-up signals it.
void controllingTerminal(int slave) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
}

int hangupSlave = -1;

class TerminalDeviceHangup : public ::testing::TestWithParam<HangupCase> {};

TEST_P(TerminalDeviceHangup, EndsTheProgramCleanly) {
    const HangupCase& c = GetParam();
    PseudoTerminal pty;
    hangupSlave = pty.slave();
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = childWithDevice(
        pty,
        [&](TerminalDevice& device) {
            dup2(errors[1], STDERR_FILENO);
            for (uint16_t i = 0;; ++i) {
                writeHeart(device, 0, static_cast<uint16_t>(i % 2));
                device.flush();
            }
        },
        [&] {
            c.prepare();
            if (c.hangupIgnored) signal(SIGHUP, SIG_IGN);
        });
    ASSERT_GT(child, 0);
    close(errors[1]);
    pty.closeMaster();
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status)) << "the child wrote on to a terminal that was gone";
    std::string message(256, '\0');
    const ssize_t n = read(errors[0], message.data(), message.size());
    message.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    close(errors[0]);
    if (c.hangupIgnored) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(message.find("gone away"), std::string::npos) << message;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ", " << message;
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDeviceHangup,
                         ::testing::Values(HangupCase{"ControllingTerminal",
                                                      [] { controllingTerminal(hangupSlave); },
                                                      false},
                                           HangupCase{"OtherTerminal", noPreparation, false},
                                           HangupCase{"HangupIgnored", noPreparation, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Finishing on a terminal that has gone away (as at exit, during static destruction) restores
// what it can and returns; it does not end the program from there.
TEST(TerminalDevice, FinishOnAGoneTerminalReturns) {
    PseudoTerminal pty;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = childWithDevice(pty, [&](TerminalDevice& device) {
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1) _exit(102);
        device.finish();
        _exit(0);
    });
    ASSERT_GT(child, 0);
    close(go[0]);
    pty.closeMaster();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_TRUE(waitForChild(child, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "finish ended the program";
}

// The exit gives the terminal back its own cursor: a program that never asked for a block sends
// no shape at all (xterm's Se would be a steady block), and one that did has it ended.
TEST(TerminalDevice, ExitSendsACursorShapeOnlyAfterABlock) {
    {
        PseudoTerminal pty;
        auto device = startOn(pty);
        ASSERT_NE(device, nullptr);
        writeHeart(*device, 0, 0);
        device->finish();
        const std::string sent = pty.readUntilContains(kShowCursor);
        EXPECT_NE(sent.find(kShowCursor), std::string::npos);
        EXPECT_EQ(sent.find(" q"), std::string::npos) << "a cursor shape was sent";
    }
    {
        PseudoTerminal pty;
        auto device = startOn(pty, "no-such-terminal-type");
        ASSERT_NE(device, nullptr);
        const VIOCURSORINFO block{0, 15, 0, CURSOR_ATTR_VISIBLE};
        device->setCurType(&block, 0);
        device->flush();
        device->finish();
        const std::string sent = pty.readUntil([](const std::string& s) {
            const std::size_t end = s.rfind("\x1b[0 q");
            return end != std::string::npos && s.find(kShowCursor, end) != std::string::npos;
        });
        const std::size_t shown = sent.find("\x1b[2 q");
        ASSERT_NE(shown, std::string::npos) << "the block was not shown";
        EXPECT_NE(sent.find("\x1b[0 q", shown), std::string::npos) << "the block was not ended";
    }
    {
        // xterm's Se is itself the steady block: the ending asks for the default shape instead.
        PseudoTerminal pty;
        auto device = startOn(pty);
        ASSERT_NE(device, nullptr);
        const VIOCURSORINFO block{0, 15, 0, CURSOR_ATTR_VISIBLE};
        device->setCurType(&block, 0);
        device->flush();
        device->finish();
        const std::string sent = pty.readUntil(restoreArrived);
        const std::size_t shown = sent.find("\x1b[2 q");
        ASSERT_NE(shown, std::string::npos) << "the block was not shown";
        EXPECT_EQ(sent.substr(sent.rfind("\x1b[?2026l")),
                  "\x1b[?2026l\x1b(B\x1b[m\x1b[0 q\x1b[?12l\x1b[?25h")
            << "the ending's bytes";
        EXPECT_EQ(sent.find("\x1b[2 q", shown + 1), std::string::npos) << "a block after the end";
    }
}

}  // namespace

namespace {

int unreadOutput(const PseudoTerminal& pty) {
    int bytes = 0;
    return ioctl(pty.master(), FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Screens of cells in every colour, changed every few milliseconds, until the terminal, which
// nobody reads, has taken all it can: the frame thread then waits in a write.
bool stallWithFrames(TerminalDevice& device, const PseudoTerminal& pty) {
    int last = -1;
    for (int round = 0; round < 60; ++round) {
        for (int step = 0; step < 40; ++step) {
            for (uint16_t row = 0; row < 10; ++row) {
                for (uint16_t col = 0; col < 30; ++col) {
                    const char c = static_cast<char>('A' + (round + step + col) % 26);
                    const auto attr = static_cast<uint8_t>(round * 7 + step + row * 30 + col);
                    device.writeCharStrAttr(&c, 1, row, col, &attr, 0);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int now = unreadOutput(pty);
        if (now > 0 && now == last) return true;
        last = now;
    }
    return false;
}

}  // namespace

// While a frame waits for a terminal that reads nothing, a typed key is still seen; the ending
// throws away what the terminal has not taken, so that the restore gets through at once.
TEST(TerminalDevice, AStalledTerminalStillShowsKeysAndGetsTheRestore) {
    PseudoTerminal pty;
    const termios before = pty.modes();
    auto device = startOn(pty);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(stallWithFrames(*device, pty)) << "the terminal's buffer never filled";
    ASSERT_FALSE(keyWaiting(*device));
    pty.type("k");
    EXPECT_TRUE(eventually([&] { return keyWaiting(*device); })) << "the key was not seen";
    const auto start = std::chrono::steady_clock::now();
    device->finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const std::string sent = pty.readUntil(restoreArrived, std::chrono::seconds(2));
    EXPECT_TRUE(restoreArrived(sent)) << "the restore did not come";
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(pty.readTypedByte(), 'k') << "the key was not left for the shell";
}
