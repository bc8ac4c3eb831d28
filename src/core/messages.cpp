// The message table: the program's texts and the main dialog's template,
// stored as one raw Deflate stream (packed at build time from src/data) and
// unpacked once at set-up.
//
// The table is unpacked into a block with two guard bytes at its end: output
// that does not fit fills the block up to its last byte and so overwrites
// them, which is how an overlong stream is caught without the decoder
// reporting it. The texts are stored in the OEM code page and converted to
// the ANSI one here; the template behind them is binary and stays as it is.
#include "core/messages.h"
#include "codec/codec.h"
#include "core/recovery.h"
#include "packed_data.h"

enum {
    GUARD_FIRST_OFFSET = SIZE_MESSAGE_BLOCK - 2,
    GUARD_SECOND_OFFSET = SIZE_MESSAGE_BLOCK - 1,
    GUARD_FIRST = 0xDE,
    GUARD_SECOND = 0xAD,
};

void LoadPackedMessageTable(const BYTE *packed, DWORD packedLength, DWORD textLength)
{
    BYTE *scratch = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_MESSAGE_BLOCK);
    if (scratch == NULL)
        ReportHeaderCorrupt();
    scratch[GUARD_FIRST_OFFSET] = GUARD_FIRST;
    scratch[GUARD_SECOND_OFFSET] = GUARD_SECOND;

    // Inflate from memory into memory: the end of the stored stream is the
    // end of the input, and the decoder stops at the block's end. Its result
    // tells nothing the guard bytes don't.
    State.InputCursor = (BYTE *)packed;
    State.InputLeft = (LONG)packedLength;
    State.OutputCursor = scratch;
    State.OutputLimit = scratch + SIZE_MESSAGE_BLOCK;
    State.MemoryTarget = 1;
    ExpandStream();
    State.MemoryTarget = 0;

    if (scratch[GUARD_FIRST_OFFSET] != GUARD_FIRST || scratch[GUARD_SECOND_OFFSET] != GUARD_SECOND)
        ReportHeaderCorrupt();
    State.InputCursor = NULL;
    OemToCharBuffA((LPCSTR)scratch, (LPSTR)scratch, textLength);

    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, SIZE_MESSAGE_BLOCK);
    BYTE *loaded = handle != NULL ? (BYTE *)GlobalLock(handle) : NULL;
    if (loaded == NULL)
        ReportHeaderCorrupt();
    CopyRange(loaded, scratch, SIZE_MESSAGE_BLOCK);
    State.LoadedMessages = loaded;
    LocalFree(scratch);
}

void LoadMessageTable(void)
{
    LoadPackedMessageTable(PackedMessageTable, SIZE_PACKED_MESSAGE_TABLE,
                           MessageOffsets[MSG_MAIN_DIALOG]);
}

const char *LookUpMessage(DWORD index)
{
    return (const char *)State.LoadedMessages + MessageOffsets[index];
}
