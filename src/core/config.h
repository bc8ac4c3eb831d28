// The configuration block, the header strings and the self-checks of set-up.
#ifndef OMBRIX_CORE_CONFIG_H
#define OMBRIX_CORE_CONFIG_H

#include <windows.h>

enum {
    SIZE_CONFIG_BLOCK = 58,
    SIZE_BLOCK_MARKER = 8,
    SIZE_HEADER_BLOCK = 1256, // the longest header-string block
};

// Bits of OptionFlags that the extractor tests.
enum {
    OPT_OVERWRITE_WITHOUT_PROMPT = 0x2,
    OPT_CUSTOM_CAPTION = 0x10,
    OPT_ENCRYPTED = 0x100,
    OPT_AUTO_MODE = 0x200,
    OPT_CRC_AFTER_HEADERS = 0x800,
    OPT_SPANNED = 0x1000,
    OPT_EXE_VOLUMES = 0x8000,
    OPT_DIALOG_CAPTION = 0x40000,
    OPT_PROMPT_TWO_BUTTONS = 0x80000,
    OPT_PROMPT_OK_CANCEL = 0x100000,
};

#pragma pack(push, 1)
// The 58-byte record that the builder fills in. Little-endian, no gaps:
// ExpectedEntryPoint sits at offset 54.
struct ConfigBlockRecord {
    BYTE BlockMarker[SIZE_BLOCK_MARKER]; // 'K' 'T' 'Q' 01 's' 'f' 'x' 02
    DWORD StubCrc;               // CRC-32 of the file up to ArchiveStart; 0 = no check
    DWORD ArchiveStart;          // offset of the first local header
    DWORD HeaderStringsOffset;   // offset of the header strings; 0 = none
    DWORD EndRecordOffset;       // offset of the end record; 0 = not verified
    DWORD TotalUncompressedSize; // sum of the entries' uncompressed sizes
    DWORD OptionFlags;           // OPT_ bits
    DWORD ConfigReservedA;
    DWORD ConfigReservedB;
    WORD ConfigReservedC;
    WORD BuiltMarker;            // 0 = the builder has not finished the file
    DWORD ConfigReservedD;
    DWORD ConfigReservedE;
    WORD ConfigReservedF;
    DWORD ExpectedEntryPoint;    // AddressOfEntryPoint the PE header must hold
};
#pragma pack(pop)

// Lives in initialised data; volatile because the builder changes it in the
// file after the program is compiled.
extern volatile ConfigBlockRecord ConfigBlock;

void PrepareArchive(void);
int VerifyEntryPoint(void);
void ReleaseIoResources(void);

#endif
