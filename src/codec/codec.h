// Decompression and checksums: CRC-32, the Deflate decoder and the
// traditional ZIP decryption.
#ifndef OMBRIX_CODEC_CODEC_H
#define OMBRIX_CODEC_CODEC_H

#include "core/state.h"

// Results of the decoding routines.
enum {
    DECODE_OK = 0,
    DECODE_BAD_DATA = 1,
    DECODE_BAD_BLOCK = 2,
};

// The fixed text of the one failure the codec reports itself.
extern const char TEXT_NO_MEMORY[]; // "not enough memory"

// The CRC-32 table value of one byte value (0 to 255).
DWORD DeriveCrcEntry(DWORD value);
// Fills CrcByteTable with the reflected CRC-32 of polynomial 0xEDB88320.
void FillCrcByteTable(void);
// Runs CrcRegister over `count` bytes; no complement at either end.
void AccumulateCrc(const BYTE *bytes, DWORD count);

// Decodes one raw Deflate stream from FetchInputByte into the window and on
// through WriteOutputChunk. In memory mode (MemoryTarget set) the caller sets
// InputCursor and InputLeft to the packed block, OutputCursor to its target
// block and OutputLimit just behind that block's last byte; the decoder
// never writes at or past OutputLimit.
int ExpandStream(void);

// --- Traditional ZIP decryption ---------------------------------------------

enum {
    SIZE_ENCRYPTION_HEADER = 12, // random bytes in front of the data; the last is the check byte
};

// Sets CipherKeys to their start values and runs AdvanceKeys over every
// byte of the NUL-terminated `password`.
void SetUpKeys(const char *password);
// Moves CipherKeys on by one byte of plain text.
void AdvanceKeys(BYTE plain);
// The byte that the next encrypted byte is combined with; keys unchanged.
BYTE DeriveKeystreamByte(void);
// Decrypts a copy of the 12-byte `header` with keys freshly set up from
// EnteredPassword and compares its last byte with the current entry's check
// byte: 0 when they match, -1 when not. The keys stay where the header left
// them, ready for the entry's first data byte.
int VerifyCheckByte(const BYTE *header);
// Reads the current entry's 12-byte encryption header from ArchiveHandle,
// takes it off CompressedSize and tests EnteredPassword against it: 1 when it
// fits, 0 when it does not or when there is no password (nothing read then).
// A header that cannot be read whole is READ_ERROR_ENCRYPTION_HEADER.
int CheckEntryPassword(void);
// Decrypts `count` bytes in place, continuing the keystream of the entry.
void DecryptInPlace(BYTE *bytes, DWORD count);

#endif
