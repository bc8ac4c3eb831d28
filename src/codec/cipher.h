// The traditional ZIP decryption: the three-key stream cipher of the ZIP
// format's original encryption, the test of the password against an entry's
// encryption header, and the in-place decryption of the entry's data.
#ifndef OMBRIX_CODEC_CIPHER_H
#define OMBRIX_CODEC_CIPHER_H

#include "core/state.h"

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
// Reads the current entry's encryption header from ArchiveHandle, takes it
// off CompressedSize and tests the password: 1 when it fits, 0 when it does
// not or when there is no password (nothing is read then). A header that
// cannot be read whole is read error READ_ERROR_ENCRYPTION_HEADER.
int CheckEntryPassword(void);
// Decrypts `count` bytes in place, continuing the keystream of the entry.
void DecryptInPlace(BYTE *bytes, DWORD count);

#endif
