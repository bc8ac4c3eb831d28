// The message table: the program's texts and the main dialog's template,
// stored packed and unpacked once at set-up.
#ifndef OMBRIX_CORE_MESSAGES_H
#define OMBRIX_CORE_MESSAGES_H

#include <windows.h>

// Indexes of the message table. The indexes are fixed; those not named here
// are never looked up.
enum {
    MSG_INCOMPLETE = 0,
    MSG_INSERT_DISK = 1,
    MSG_INSERT_LAST_DISK = 2,
    MSG_WRONG_LABEL = 4,
    MSG_NO_PASSWORD = 5,
    MSG_BAD_PASSWORD = 6,
    MSG_NOAUTO = 7,
    MSG_SETUP = 8,
    MSG_AUTO = 9,
    MSG_OLD_WINDOWS = 10,
    MSG_ABORT_QUESTION = 11,
    MSG_UNSAFE_NAME = 12,
    MSG_UNZIP_ABORTED = 13,
    MSG_OVERWRITE_QUESTION = 16,
    MSG_NO_FOLDER = 17,
    MSG_FILES_UNZIPPED = 21,
    MSG_INTRO = 22,
    MSG_NO_ARCHIVER = 27,
    MSG_CREATE_ERROR = 28,
    MSG_BAD_METHOD = 29,
    MSG_BAD_CRC = 30,
    MSG_BAD_HEADER = 31,
    MSG_FOLDER_ERROR = 32,
    MSG_UNZIPPING = 34,
    MSG_WRITE_ERROR = 35,
    MSG_READ_ERROR = 36,
    MSG_IO_ERROR = 37,
    MSG_HELP = 38,
    MSG_DAMAGED = 39,
    MSG_ABOUT = 43,
    MSG_BAD_DRIVE = 45,
    MSG_BROWSE_TITLE = 48,
    MSG_TEMP = 49,
    MSG_NAME_TOO_LONG = 50,
    MSG_THIS_FILE = 51,
    MSG_MAIN_DIALOG = 52,
    MSG_ENTRY_COUNT = 53, // entries 0 to 52
};

// Unpacks the stored table into LoadedMessages. Every failure ends in
// ReportHeaderCorrupt.
void LoadMessageTable(void);

// The steps of LoadMessageTable for any stored table: `packed` holds
// `packedLength` bytes of raw Deflate, whose first `textLength` bytes
// unpacked are the texts. LoadMessageTable passes the program's own.
void LoadPackedMessageTable(const BYTE *packed, DWORD packedLength, DWORD textLength);

// The entry with `index` in the loaded table: a NUL-terminated ANSI text, or
// for MSG_MAIN_DIALOG the dialog template. No range test.
const char *LookUpMessage(DWORD index);

#endif
