// The extractor's one process-wide record, the sizes every area shares, and
// the byte routines.
//
// Everything the program knows lives in `State`, a static object that exists
// for the life of the process. It starts zeroed, except `CurrentDisk`, which
// starts at 1. No routine allocates or copies it; every area reaches its
// fields directly.
#ifndef OMBRIX_CORE_STATE_H
#define OMBRIX_CORE_STATE_H

#include <windows.h>

// Sizes that several areas use.
enum {
    SIZE_CHUNK = 2048,          // one input refill, one output chunk
    SIZE_IO_BUFFER = 2068,      // allocated size of the input and output buffers
    SIZE_WINDOW = 32768,        // the Deflate window in use
    SIZE_WINDOW_BLOCK = 32776,  // allocated size of the window
    SIZE_PATH_BUFFER = 264,     // a path buffer: SIZE_MAX_PATH characters and the NUL, rounded
    SIZE_MAX_PATH = 260,        // the longest folder or output path
    SIZE_MAX_ENTRY_NAME = 200,  // the longest entry name
    SIZE_MESSAGE_BUFFER = 500,  // where messages are formatted
    SIZE_MESSAGE_BLOCK = 5619,  // the loaded message table
    SIZE_PROGRESS_STEP = 65536, // bytes between two progress reports
    SIZE_OWN_PATH_QUERY = 261,  // GetModuleFileNameA size for OwnPath: 260 characters at most
    SIZE_MODULE_PATH = 512,     // the buffer for the path that picks the current folder
    SIZE_CAPTION_BLOCK = 65,    // the custom caption (fourth header string)
    SIZE_INFO_BLOCK = 512,      // the information text (fifth header string)
    SIZE_RESERVED_TEXT = 104,   // the second header string
    SIZE_PROMPT_BLOCK = 514,    // the start-up prompt (third header string)
    SIZE_DIALOG_BLOCK = 1024,   // the main dialog's template copy
    SIZE_SIGNATURE = 4,         // a record signature
    SIZE_LOCAL_HEADER = 26,     // a local header after its signature
};

#pragma pack(push, 1)
// The 26 bytes that follow a local header's signature, as they are stored.
struct LocalHeader {
    WORD VersionNeeded;     // not read
    WORD EntryFlags;        // ENTRY_FLAG_ bits
    WORD CompressionMethod; // METHOD_STORED or METHOD_DEFLATED
    WORD DosTime;           // file time; password check byte with a descriptor
    WORD DosDate;           // file date
    DWORD EntryCrc;         // CRC-32 of the uncompressed data
    DWORD CompressedSize;   // counts down as the entry's data is read
    DWORD UncompressedSize; // tested only for folder entries
    WORD NameLength;        // at most SIZE_MAX_ENTRY_NAME
    WORD ExtraLength;       // skipped unread
};
#pragma pack(pop)

// A saved execution context for the recovery mechanism (see recovery.h): the
// five words that GCC's __builtin_setjmp keeps.
struct RecoveryContext {
    void *Jump[5];
};

// A record signature with a NUL behind it, completed at set-up.
struct Signature {
    BYTE Bytes[SIZE_SIGNATURE + 1];
};

struct ExtractionState {
    // Files and paths.
    HFILE ArchiveHandle;                     // own file or current volume; 0 when closed
    HFILE OutputHandle;                      // output file being written; 0 when none
    char OwnPath[SIZE_PATH_BUFFER];          // full path, last component in long form
    char DestinationFolder[SIZE_PATH_BUFFER];// the folder to unzip into
    char EntryPath[SIZE_PATH_BUFFER];        // entry name as read, then its output path
    char DisplayName[SIZE_PATH_BUFFER];      // the name shown in messages and status

    // Current entry.
    LocalHeader CurrentHeader;               // CompressedSize counts down while reading
    int Encrypted;                           // password before a run; decrypt input
    int HasDescriptor;                       // a data descriptor follows the data
    char *EnteredPassword;                   // the user's password, or null

    // Input.
    BYTE *InputBuffer;                       // SIZE_IO_BUFFER bytes, SIZE_CHUNK in use
    LONG InputLeft;                          // bytes left; length of a block in memory
    BYTE *InputCursor;                       // read position
    WORD FetchedByte;                        // the byte handed to the decoder
    Signature SigLocalHeader;                // record signatures, completed at set-up
    Signature SigCentralHeader;
    Signature SigEndRecord;
    Signature SigSpanMarker;
    Signature SigDescriptor;

    // Output and decoder.
    BYTE *OutputChunk;                       // SIZE_IO_BUFFER bytes, SIZE_CHUNK in use
    DWORD ChunkFill;                         // bytes in the current chunk
    BYTE *OutputCursor;                      // write position; caller's block in memory mode
    BYTE *OutputLimit;                       // memory mode: end of the caller's block
    int MemoryTarget;                        // nonzero while inflating into memory
    BYTE *DecodeWindow;                      // SIZE_WINDOW_BLOCK bytes, SIZE_WINDOW in use
    WORD WindowFill;                         // write position in the window
    DWORD BitReservoir;                      // the decoder's bit buffer
    WORD ReservoirBits;                      // valid bits in BitReservoir

    // CRC and keys.
    DWORD CrcByteTable[256];                 // filled once at set-up
    DWORD CrcRegister;                       // the running CRC-32 register
    DWORD CipherKeys[3];                     // the traditional decryption's keys

    // Spanned sets.
    int Spanned;                             // the archive is spanned over disks
    int ExeVolumes;                          // volumes are .EXE files, else .ZIP
    WORD CurrentDisk;                        // number of the disk in use; starts at 1

    // Progress and run.
    DWORD FilesUnzipped;                     // files extracted in the current run
    DWORD BytesWritten;                      // bytes written this run, whole chunks only
    DWORD BytesReported;                     // BytesWritten at the last progress update
    int MeterVisible;                        // the meter is shown in place of the status
    UINT_PTR MeterTimer;                     // the meter's timer while it runs, or 0
    int ExtractionActive;                    // 1 while a run is under way
    int AbortConfirmed;                      // Yes to the abort question a Close asked

    // Options.
    int OverwriteWithoutPrompt;              // overwrite existing files without asking
    int AutoMode;                            // automatic mode
    int BrowseAllowed;                       // the system version allows the folder browser
    int HelvFontReady;                       // give HelvFont to the text controls
    HFONT HelvFont;                          // the "Helv" font, or 0

    // Windows and resources.
    HINSTANCE ModuleInstance;                // the program's module instance
    HWND MainDialogWindow;                   // the main dialog, owner of message boxes
    HCURSOR WaitCursor;                      // the system's wait cursor
    HCURSOR ArrowCursor;                     // the system's arrow cursor
    HMODULE ShellLibrary;                    // "Shell32.dll", or 0
    FARPROC BrowseForFolderProc;             // "SHBrowseForFolder", or null
    FARPROC GetMallocProc;                   // "SHGetMalloc", or null
    FARPROC PathFromIdListProc;              // "SHGetPathFromIDList", or null
    BYTE *LoadedMessages;                    // the loaded message table, or null
    char *MessageBuffer;                     // SIZE_MESSAGE_BUFFER bytes
    char *CustomCaption;                     // SIZE_CAPTION_BLOCK bytes, zeroed
    char *InfoText;                          // SIZE_INFO_BLOCK bytes, zeroed
    char ReservedText[SIZE_RESERVED_TEXT];   // second header string; nothing reads it
    char *StartupPrompt;                     // SIZE_PROMPT_BLOCK bytes, or null

    // Recovery.
    RecoveryContext *RecoveryPoint;          // the active recovery point
    int RecoveryCode;                        // the code a return carries
    int StartupReturnPending;                // a return to the start-up point ended the dialog
};

extern ExtractionState State;

// Byte routines. Counts are 32-bit unsigned; a count of 0 touches nothing.
void *CopyRange(void *destination, const void *source, DWORD count);
int CompareBytes(const void *first, const void *second, DWORD count);
void *FillBytes(void *block, int value, DWORD count);

#endif
