// Archive input: the program's own file and the byte source of the decoder.
#ifndef OMBRIX_CORE_INPUT_H
#define OMBRIX_CORE_INPUT_H

#include "core/state.h"

// Opens OwnPath into ArchiveHandle; ReportHeaderCorrupt when it can't.
int OpenOwnFile(void);
// Reads exactly `count` bytes and a NUL behind them; read error code 1.
void ReadArchiveString(DWORD count, char *buffer);
// The next input byte into `cell`: 8, or 0 at the end of the input.
int FetchInputByte(WORD *cell);

#endif
