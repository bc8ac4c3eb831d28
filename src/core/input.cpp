// Archive input: the program's own file, names read from it, and the byte
// source that hands out an entry's compressed data one byte at a time.
//
// The byte source reads the archive in refills of at most SIZE_CHUNK bytes
// and never past the current entry's data: CurrentHeader.CompressedSize
// counts down what is still to be read, so after the entry's last refill
// ArchiveHandle stands just behind its data, where the archive walk expects
// it. The same source also serves a raw Deflate stream held in memory (the
// memory form, while MemoryTarget is set): the caller points InputCursor at
// the block and sets InputLeft to its length; nothing is read, decrypted or
// counted then.
#include "codec/codec.h"
#include "core/disks.h"
#include "core/input.h"
#include "core/recovery.h"

int OpenOwnFile(void)
{
    State.ArchiveHandle = _lopen(State.OwnPath, OF_READ | OF_SHARE_DENY_WRITE);
    if (State.ArchiveHandle == HFILE_ERROR)
        ReportHeaderCorrupt();
    return 0;
}

// `buffer` holds count + 1 bytes. Neither changes disks nor decrypts.
void ReadArchiveString(DWORD count, char *buffer)
{
    UINT got = _lread(State.ArchiveHandle, buffer, count);
    if (got != count)
        ReportReadError(READ_ERROR_ENTRY_NAME);
    buffer[count] = 0;
}

// The volume of a spanned set ended after `got` of `want` bytes (0 or
// more): close it, have disk CurrentDisk + 1 put in and open its volume.
// Bytes already read are kept, and the rest of the data comes from the new
// volume at the next refill. When none were read, the read is repeated on
// the new volume; a count of 0 there ends the entry's input, so this and
// every further request answer 0 without asking for another disk.
static LONG ContinueOnNextDisk(LONG got, LONG want)
{
    SwitchToDisk((WORD)(State.CurrentDisk + 1), State.ExeVolumes);
    if (got > 0)
        return got;
    got = (LONG)_lread(State.ArchiveHandle, State.InputBuffer, (UINT)want);
    if (got == HFILE_ERROR)
        ReportReadError(READ_ERROR_ENTRY_DATA);
    if (got == 0)
        State.CurrentHeader.CompressedSize = 0;
    return got;
}

// Loads the next piece of the entry's data into InputBuffer; answers the
// number of bytes loaded, 0 at the end of the entry's data.
static LONG RefillInput(void)
{
    DWORD left = State.CurrentHeader.CompressedSize;
    if (left == 0) {
        State.InputLeft = 0;
        return 0;
    }
    LONG want = left < SIZE_CHUNK ? (LONG)left : (LONG)SIZE_CHUNK;
    LONG got = (LONG)_lread(State.ArchiveHandle, State.InputBuffer, (UINT)want);
    if (got != want) {
        if (!State.Spanned || got == HFILE_ERROR)
            ReportReadError(READ_ERROR_ENTRY_DATA);
        got = ContinueOnNextDisk(got, want);
    }
    State.CurrentHeader.CompressedSize -= (DWORD)got;
    State.InputCursor = State.InputBuffer;
    // An encrypted entry's refill is decrypted here, in place, before its
    // first byte is delivered; the keystream runs on from the encryption
    // header through every refill of the entry, across disks too.
    if (State.Encrypted)
        DecryptInPlace(State.InputBuffer, (DWORD)got);
    State.InputLeft = got;
    return got;
}

int FetchInputByteAfterRefill(WORD *cell)
{
    if (State.MemoryTarget || RefillInput() == 0)
        return FETCH_END;
    *cell = *State.InputCursor++;
    State.InputLeft--;
    return FETCH_BYTE;
}
