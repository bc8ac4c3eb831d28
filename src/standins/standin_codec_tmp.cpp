// TEMPORARY: codec and input stand-in until the codec branch lands.
#include "codec/codec.h"
#include "core/input.h"
#include "core/output.h"
#include "core/recovery.h"

void FillCrcByteTable(void)
{
    for (DWORD n = 0; n < 256; n++) {
        DWORD c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        State.CrcByteTable[n] = c;
    }
}
void AccumulateCrc(const BYTE *bytes, DWORD count)
{
    while (count--)
        State.CrcRegister = State.CrcByteTable[(State.CrcRegister ^ *bytes++) & 0xFF] ^ (State.CrcRegister >> 8);
}
// Stored blocks only.
int ExpandStream(void)
{
    for (;;) {
        if (State.InputLeft < 5) return DECODE_BAD_DATA;
        BYTE head = State.InputCursor[0];
        if ((head & 6) != 0) return DECODE_BAD_BLOCK;
        DWORD len = State.InputCursor[1] | State.InputCursor[2] << 8;
        State.InputCursor += 5; State.InputLeft -= 5;
        while (len-- && State.InputLeft > 0) {
            if (State.OutputCursor < State.OutputLimit) *State.OutputCursor++ = *State.InputCursor;
            State.InputCursor++; State.InputLeft--;
        }
        if (head & 1) return DECODE_OK;
    }
}
int OpenOwnFile(void)
{
    State.ArchiveHandle = _lopen(State.OwnPath, OF_READ | OF_SHARE_DENY_WRITE);
    if (State.ArchiveHandle == HFILE_ERROR) { State.ArchiveHandle = 0; ReportHeaderCorrupt(); }
    return 0;
}
