// Stand-in for the archive input and the codec until they are built: the
// byte source over the archive (no decryption, no disk change), CRC-32, and
// a decoder that decodes nothing.
#include "codec/codec.h"
#include "core/input.h"
#include "core/recovery.h"

enum {
    CRC_POLYNOMIAL = 0xEDB88320,
};

void FillCrcByteTable(void)
{
    for (DWORD index = 0; index < 256; index++) {
        DWORD value = index;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ CRC_POLYNOMIAL : value >> 1;
        State.CrcByteTable[index] = value;
    }
}

void AccumulateCrc(const BYTE *bytes, DWORD count)
{
    if (State.CrcByteTable[1] == 0)
        FillCrcByteTable();
    DWORD crc = State.CrcRegister;
    while (count-- != 0)
        crc = State.CrcByteTable[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    State.CrcRegister = crc;
}

int ExpandStream(void)
{
    return DECODE_BAD_DATA;
}

int OpenOwnFile(void)
{
    State.ArchiveHandle = _lopen(State.OwnPath, OF_READ | OF_SHARE_DENY_WRITE);
    if (State.ArchiveHandle == HFILE_ERROR)
        ReportHeaderCorrupt();
    return 0;
}

void ReadArchiveString(DWORD count, char *buffer)
{
    if (_lread(State.ArchiveHandle, buffer, count) != count)
        ReportReadError(READ_ERROR_ENTRY_NAME);
    buffer[count] = 0;
}

int FetchInputByte(WORD *cell)
{
    if (State.InputLeft == 0) {
        if (State.MemoryTarget)
            return 0;
        DWORD want = State.CurrentHeader.CompressedSize;
        if (want == 0)
            return 0;
        if (want > SIZE_CHUNK)
            want = SIZE_CHUNK;
        if (_lread(State.ArchiveHandle, State.InputBuffer, want) != want)
            ReportReadError(READ_ERROR_ENTRY_DATA);
        State.CurrentHeader.CompressedSize -= want;
        State.InputCursor = State.InputBuffer;
        State.InputLeft = (LONG)want;
    }
    *cell = *State.InputCursor++;
    State.InputLeft--;
    return 8;
}
