/* The video, keyboard and beep services the console library is written against.
 *
 * Each service forwards to the device installed for the process (see device.h). Numbers and
 * handles are 16-bit words, addresses native pointers, and every call returns a 16-bit code,
 * 0 for success. Positions are absolute and count from 0. */
#ifndef PLATFORM_SERVICES_H
#define PLATFORM_SERVICES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes. */
enum {
    SERVICE_OK = 0,
    SERVICE_NO_DEVICE = 1,    /* no device installed */
    SERVICE_BAD_HANDLE = 2,   /* a handle other than 0 */
    SERVICE_BAD_ROW = 3,      /* row outside the screen */
    SERVICE_BAD_COLUMN = 4,   /* column outside the screen */
    SERVICE_BAD_MODE = 5,     /* mode refused: graphics, or a size outside 1..255 */
    SERVICE_BAD_LENGTH = 6,   /* a record or buffer length too small */
    SERVICE_BAD_ARGUMENT = 7, /* a null address or an empty rectangle */
    SERVICE_DEVICE_ERROR = 8, /* the device could not do it (I/O failed) */
    SERVICE_NO_KEY = 9        /* a wait for a key that can never come (no keyboard behind it) */
};

/* Mode record type flags. */
enum { MODE_TYPE_COLOR = 0x01, MODE_TYPE_GRAPHICS = 0x02, MODE_TYPE_NO_BURST = 0x04 };

/* Mode record. The first 8 bytes (length, type flags, colour bits, columns, rows) are what a mode
 * set reads; a query fills at most `length` bytes of the whole record. */
typedef struct VIOMODEINFO {
    uint16_t length;   /* bytes of the record in use: 34 to query, 8 to set */
    uint8_t fbType;    /* MODE_TYPE_* flags */
    uint8_t colorBits; /* 4 for sixteen colours */
    uint16_t col;      /* columns */
    uint16_t row;      /* rows */
    uint16_t hres;     /* horizontal resolution, pixels */
    uint16_t vres;     /* vertical resolution, pixels */
    uint8_t reserved[22];
} VIOMODEINFO;

enum { VIOMODEINFO_QUERY_LENGTH = 34, VIOMODEINFO_SET_LENGTH = 8 };

/* Cursor shape: scan lines yStart..cEnd of the cell; attr CURSOR_ATTR_HIDDEN hides it. */
typedef struct VIOCURSORINFO {
    uint16_t yStart;
    uint16_t cEnd;
    uint16_t cx;
    uint16_t attr;
} VIOCURSORINFO;

enum { CURSOR_ATTR_VISIBLE = 1, CURSOR_ATTR_HIDDEN = 0xFFFF };

/* Key record: the character (0 for an extended key), its PC scan code, and fbStatus, its third
 * byte, which has KEY_STATUS_WAITING when a complete keystroke is waiting (KbdPeek) or was taken
 * (KbdCharIn). */
typedef struct KBDKEYINFO {
    uint8_t character;
    uint8_t scanCode;
    uint8_t fbStatus;
    uint8_t reserved;
    uint16_t shiftState;
    uint32_t time;
} KBDKEYINFO;

enum { KEY_STATUS_WAITING = 0x40 };

/* KbdCharIn's wait flag. */
enum { KBD_WAIT = 0, KBD_NOWAIT = 1 };

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t handle);
uint16_t VioSetMode(const VIOMODEINFO* mode, uint16_t handle);
uint16_t VioGetCurPos(uint16_t* row, uint16_t* col, uint16_t handle);
uint16_t VioSetCurPos(uint16_t row, uint16_t col, uint16_t handle);
uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t col,
                        uint16_t handle);
uint16_t VioGetBuf(void** buffer, uint16_t* length, uint16_t handle);
uint16_t VioSetCurType(const VIOCURSORINFO* cursor, uint16_t handle);
uint16_t VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t col,
                          const uint8_t* attr, uint16_t handle);
uint16_t VioWrtNCell(const uint8_t* cell, uint16_t count, uint16_t row, uint16_t col,
                     uint16_t handle);
uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t handle);
uint16_t VioScrollDn(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t handle);
uint16_t KbdPeek(KBDKEYINFO* key, uint16_t handle);
/* Takes one keystroke off the keyboard: with KBD_WAIT waits for one; with KBD_NOWAIT returns at
 * once, fbStatus without KEY_STATUS_WAITING when none is waiting. */
uint16_t KbdCharIn(KBDKEYINFO* key, uint16_t wait, uint16_t handle);
/* The code page whose characters show the cells' codes and into which typed characters are
 * turned: 437 until set. VioSetCp refuses a page the device does not know with
 * SERVICE_BAD_ARGUMENT; the cells keep their codes. The first argument is reserved, 0. */
uint16_t VioGetCp(uint16_t reserved, uint16_t* codePage, uint16_t handle);
uint16_t VioSetCp(uint16_t reserved, uint16_t codePage, uint16_t handle);
/* A beep of frequency Hz for duration ms; returns when it is over. */
uint16_t DosBeep(uint32_t frequency, uint32_t duration);
/* Waits at least milliseconds ms. A device that shows its screen elsewhere shows it as it stands
 * before the wait. */
uint16_t DosSleep(uint32_t milliseconds);
/* A tone of frequency Hz that sounds until DosToneOff (or the next DosToneOn); neither waits. */
uint16_t DosToneOn(uint32_t frequency);
uint16_t DosToneOff(void);
/* Whether Ctrl+C, Ctrl+Z and Ctrl+\ come as keys (characters 3, 26, 28; asKeys 1) or, as they do
 * at start, interrupt, stop and quit the program (asKeys 0). A device without such keys accepts
 * either. */
uint16_t KbdSetCtrlKeys(uint16_t asKeys, uint16_t handle);

#ifdef __cplusplus
}
#endif

#endif
