// Archive input: the program's own file and the byte source of the decoder.
#ifndef OMBRIX_CORE_INPUT_H
#define OMBRIX_CORE_INPUT_H

#include "core/state.h"

// The result of a byte request.
enum {
    FETCH_END = 0,  // no byte: the input has ended
    FETCH_BYTE = 8, // one byte, zero-extended, in the cell
};

// Opens OwnPath into ArchiveHandle; ReportHeaderCorrupt when it can't.
int OpenOwnFile(void);
// Reads exactly `count` bytes and a NUL behind them; read error code 1.
void ReadArchiveString(DWORD count, char *buffer);
// FetchInputByte when InputLeft is 0: refills from the archive and hands
// out the first byte of the refill, or answers FETCH_END.
int FetchInputByteAfterRefill(WORD *cell);

// The next input byte into `cell`: 8, or 0 at the end of the input. The
// common case, a byte still waiting in the buffer, is inline, as the
// decoder asks for every byte of its input here; refills and the end of
// the input go through FetchInputByteAfterRefill.
inline int FetchInputByte(WORD *cell)
{
    if (State.InputLeft <= 0)
        return FetchInputByteAfterRefill(cell);
    *cell = *State.InputCursor++;
    State.InputLeft--;
    return FETCH_BYTE;
}

#endif
