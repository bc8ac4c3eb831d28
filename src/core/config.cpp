// The configuration block, the header strings and the self-checks of set-up.
//
// A builder finishes the program's file by writing into ConfigBlock where it
// lies in the file, and by appending the header strings and the archive. At
// set-up the program checks its own file against the block (stub CRC, end
// record), loads its texts, reads the header strings and completes the
// record signatures.
#include "core/config.h"
#include "codec/codec.h"
#include "core/disks.h"
#include "core/input.h"
#include "core/messages.h"
#include "core/recovery.h"

// Only BlockMarker is in place before a builder runs: it is how the builder
// and VerifyOwnFileCrc find the block in the file, so these eight bytes
// occur nowhere else in the file before the block. Nothing else in the
// program spells them out; code reads them from here. BuiltMarker 0 marks an
// unfinished file.
volatile ConfigBlockRecord ConfigBlock = {
    {'K', 'T', 'Q', 0x01, 's', 'f', 'x', 0x02},
};

enum {
    SIGNATURE_COUNT = 5,
    SIZE_SIGNATURE_TAIL = 4,  // the last three bytes and a NUL
    SIGNATURE_FIRST_BYTE = 'P',
    SIZE_DOS_HEADER = 64,
    DOS_LFANEW = 60,          // e_lfanew: where the NT headers start
    SIZE_NT_HEADERS = 248,    // PE32 with the standard 224-byte optional header
    NT_ENTRY_POINT = 40,      // AddressOfEntryPoint within the NT headers
    SIZE_STUB_CRC = 4,
    HEADER_STRING_FOLDER_LIMIT = SIZE_MAX_PATH,
    HEADER_STRING_RESERVED_LIMIT = SIZE_RESERVED_TEXT - 1,
    HEADER_STRING_PROMPT_LIMIT = SIZE_PROMPT_BLOCK - 1,
    HEADER_STRING_CAPTION_LIMIT = SIZE_CAPTION_BLOCK - 1,
    HEADER_STRING_INFO_LIMIT = SIZE_INFO_BLOCK - 1,
};

// The largest offset that _llseek takes: its distance is a signed 32-bit value.
static const DWORD MAX_SEEK_OFFSET = 0x7FFFFFFF;

// The record signatures without their leading 'P', so that the program's
// file holds none of them whole (a ZIP tool scanning the file must not take
// the program's data for a record). The zero in front keeps a 'P' that the
// linker might place just before this table from completing the first one.
static const BYTE SignatureTails[1 + SIGNATURE_COUNT * SIZE_SIGNATURE_TAIL] = {
    0,
    'K', 0x03, 0x04, 0, // local header
    'K', 0x01, 0x02, 0, // central header
    'K', 0x05, 0x06, 0, // end record
    'K', '0', '0', 0,   // span marker
    'K', 0x07, 0x08, 0, // data descriptor
};

static Signature *const SignatureTargets[SIGNATURE_COUNT] = {
    &State.SigLocalHeader, &State.SigCentralHeader, &State.SigEndRecord,
    &State.SigSpanMarker, &State.SigDescriptor,
};

static void CompleteSignatures(void)
{
    for (int i = 0; i < SIGNATURE_COUNT; i++) {
        Signature *target = SignatureTargets[i];
        target->Bytes[0] = SIGNATURE_FIRST_BYTE;
        CopyRange(&target->Bytes[1], &SignatureTails[1 + i * SIZE_SIGNATURE_TAIL],
                  SIZE_SIGNATURE_TAIL);
    }
}

static DWORD ReadDword(const BYTE *bytes)
{
    return bytes[0] | (DWORD)bytes[1] << 8 | (DWORD)bytes[2] << 16 | (DWORD)bytes[3] << 24;
}

// 1 when `file` is now at `offset` from its start. _llseek answers
// HFILE_ERROR (-1) when it fails, which reads as 0xFFFFFFFF, so an offset
// beyond what it takes is refused before it is asked: else a failed seek of
// that one offset would pass for a good one, and the read after it would take
// bytes from wherever the file happened to be.
static int SeekFromStart(HFILE file, DWORD offset)
{
    return offset <= MAX_SEEK_OFFSET && _llseek(file, (LONG)offset, FILE_BEGIN) == (LONG)offset;
}

// The file offset of the section table of the PE file whose first bytes are
// `image`: e_lfanew plus the size of the PE32 NT headers.
static DWORD LocateSectionTable(const BYTE *image)
{
    return ReadDword(image + DOS_LFANEW) + SIZE_NT_HEADERS;
}

// Checks the CRC-32 of the program's file up to `length` (ArchiveStart)
// against `expected`, with the four bytes of StubCrc counted as zero. The
// block is found in the file by its marker, so the check does not depend on
// where the linker put it. Any failure ends in ReportHeaderCorrupt.
static int VerifyOwnFileCrc(DWORD length, DWORD expected, const BYTE *marker)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
    BYTE *block = handle != NULL ? (BYTE *)GlobalLock(handle) : NULL;
    if (block == NULL)
        ReportHeaderCorrupt();
    if (!SeekFromStart(State.ArchiveHandle, 0) || length == 0 ||
        _lread(State.ArchiveHandle, block, length) != length)
        ReportHeaderCorrupt();

    DWORD position = 0;
    for (;; position++) {
        if (length < SIZE_BLOCK_MARKER || position > length - SIZE_BLOCK_MARKER)
            ReportHeaderCorrupt();
        if (block[position] == marker[0] &&
            CompareBytes(block + position, marker, SIZE_BLOCK_MARKER) == 0)
            break;
    }
    // StubCrc follows the marker. A marker in the last bytes of the range
    // leaves part of it outside; only what lies inside is zeroed.
    for (DWORD i = 0; i < SIZE_STUB_CRC && position + SIZE_BLOCK_MARKER + i < length; i++)
        block[position + SIZE_BLOCK_MARKER + i] = 0;

    DWORD start = 0;
    if (ConfigBlock.OptionFlags & OPT_CRC_AFTER_HEADERS) {
        // e_lfanew lies inside the range only when the range holds a DOS
        // header; a huge e_lfanew must not wrap the sum around.
        if (length < SIZE_DOS_HEADER || ReadDword(block + DOS_LFANEW) > length)
            ReportHeaderCorrupt();
        start = LocateSectionTable(block);
        if (start > length)
            ReportHeaderCorrupt();
    }
    State.CrcRegister = 0xFFFFFFFF;
    AccumulateCrc(block + start, length - start);
    if (~State.CrcRegister != expected)
        ReportHeaderCorrupt();

    GlobalUnlock(handle);
    GlobalFree(handle);
    return 0;
}

static void AllocateIoBuffers(void)
{
    State.InputBuffer = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
    State.OutputChunk = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
}

// Copies the string at `*position` of the block into `target`, cut to
// `limit` characters, and moves `*position` behind its NUL. A string without
// a NUL ends at the block's end; one that starts there is empty.
static void TakeHeaderString(const char *block, DWORD length, DWORD *position, char *target,
                             DWORD limit)
{
    DWORD kept = 0;
    while (*position < length && block[*position] != 0) {
        if (kept < limit)
            target[kept++] = block[*position];
        (*position)++;
    }
    target[kept] = 0;
    if (*position < length)
        (*position)++; // the NUL
}

static void ReadHeaderStrings(void)
{
    DWORD offset = ConfigBlock.HeaderStringsOffset;
    if (offset == 0)
        return;
    LONG length = (LONG)(ConfigBlock.ArchiveStart - offset);
    if (length < 0 || length > SIZE_HEADER_BLOCK)
        ReportHeaderCorrupt();
    if (State.Spanned)
        SwitchToDisk(1, 1);

    char *block = (char *)LocalAlloc(LMEM_ZEROINIT, SIZE_HEADER_BLOCK);
    if (block == NULL)
        ReportHeaderCorrupt();
    if (!SeekFromStart(State.ArchiveHandle, offset) ||
        _lread(State.ArchiveHandle, block, length) != (UINT)length)
        ReportHeaderCorrupt();

    DWORD position = 0;
    TakeHeaderString(block, length, &position, State.DestinationFolder,
                     HEADER_STRING_FOLDER_LIMIT);
    TakeHeaderString(block, length, &position, State.ReservedText,
                     HEADER_STRING_RESERVED_LIMIT);

    // The prompt gets a block of its own only when there is one.
    DWORD promptStart = position;
    State.StartupPrompt = NULL;
    if (promptStart < (DWORD)length && block[promptStart] != 0) {
        State.StartupPrompt = (char *)LocalAlloc(LMEM_ZEROINIT, SIZE_PROMPT_BLOCK);
        if (State.StartupPrompt == NULL)
            ReportHeaderCorrupt();
        TakeHeaderString(block, length, &position, State.StartupPrompt,
                         HEADER_STRING_PROMPT_LIMIT);
    } else if (promptStart < (DWORD)length) {
        position++;
    }

    char caption[SIZE_CAPTION_BLOCK];
    TakeHeaderString(block, length, &position, caption, HEADER_STRING_CAPTION_LIMIT);
    if (ConfigBlock.OptionFlags & OPT_CUSTOM_CAPTION)
        lstrcpyA(State.CustomCaption, caption);
    TakeHeaderString(block, length, &position, State.InfoText, HEADER_STRING_INFO_LIMIT);
    LocalFree(block);
}

// The end record must lie where the builder said: a truncated or changed
// file usually moves it.
static void VerifyEndRecord(void)
{
    DWORD offset = ConfigBlock.EndRecordOffset;
    BYTE found[SIZE_SIGNATURE];
    if (!SeekFromStart(State.ArchiveHandle, offset) ||
        _lread(State.ArchiveHandle, found, SIZE_SIGNATURE) != SIZE_SIGNATURE ||
        CompareBytes(found, State.SigEndRecord.Bytes, SIZE_SIGNATURE) != 0)
        ReportFatal(LookUpMessage(MSG_DAMAGED));
}

void PrepareArchive(void)
{
    CompleteSignatures();
    FillCrcByteTable();
    OpenOwnFile();
    if (ConfigBlock.StubCrc != 0) {
        BYTE marker[SIZE_BLOCK_MARKER];
        for (int i = 0; i < SIZE_BLOCK_MARKER; i++)
            marker[i] = ConfigBlock.BlockMarker[i];
        VerifyOwnFileCrc(ConfigBlock.ArchiveStart, ConfigBlock.StubCrc, marker);
    }
    DWORD flags = ConfigBlock.OptionFlags;
    State.Spanned = (flags & OPT_SPANNED) ? 1 : 0;
    State.ExeVolumes = (flags & OPT_EXE_VOLUMES) ? 1 : 0;

    State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
    AllocateIoBuffers();
    if (State.DecodeWindow == NULL || State.InputBuffer == NULL || State.OutputChunk == NULL)
        ReportHeaderCorrupt();

    LoadMessageTable();
    // Disk 1 of a spanned set carries the header strings in its .EXE file,
    // whatever the naming of the other volumes.
    if (State.Spanned)
        SwitchToDisk(1, 1);
    ReadHeaderStrings();
    if (!State.Spanned && ConfigBlock.EndRecordOffset != 0)
        VerifyEndRecord();
}

int VerifyEntryPoint(void)
{
    HFILE file = _lopen(State.OwnPath, OF_READ | OF_SHARE_DENY_NONE);
    if (file == HFILE_ERROR)
        return 0;
    BYTE *headers = (BYTE *)LocalAlloc(LMEM_FIXED, SIZE_NT_HEADERS);
    int matches = 0;
    if (headers != NULL) {
        // The DOS header is read into the same block: it is the shorter one.
        if (_lread(file, headers, SIZE_DOS_HEADER) == SIZE_DOS_HEADER) {
            DWORD ntHeaders = ReadDword(headers + DOS_LFANEW);
            if (SeekFromStart(file, ntHeaders) &&
                _lread(file, headers, SIZE_NT_HEADERS) == SIZE_NT_HEADERS &&
                ReadDword(headers + NT_ENTRY_POINT) == ConfigBlock.ExpectedEntryPoint)
                matches = 1;
        }
        LocalFree(headers);
    }
    _lclose(file);
    return matches;
}

void ReleaseIoResources(void)
{
    if (State.DecodeWindow != NULL)
        LocalFree(State.DecodeWindow);
    if (State.InputBuffer != NULL)
        LocalFree(State.InputBuffer);
    if (State.OutputChunk != NULL)
        LocalFree(State.OutputChunk);
    State.DecodeWindow = NULL;
    State.InputBuffer = NULL;
    State.OutputChunk = NULL;
    if (State.ArchiveHandle != 0) {
        _lclose(State.ArchiveHandle);
        State.ArchiveHandle = 0;
    }
    if (State.OutputHandle != 0) {
        _lclose(State.OutputHandle);
        State.OutputHandle = 0;
    }
}
