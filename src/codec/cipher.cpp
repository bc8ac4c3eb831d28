// The traditional ZIP decryption.
//
// Three 32-bit keys make the cipher's state. A password sets them up; every
// plain byte then moves them on: key 0 takes one CRC-32 step of the byte,
// key 1 a linear congruential step of key 0's low byte, key 2 one CRC-32 step
// of key 1's top byte. The keystream byte comes from key 2 alone.
//
// Format notes:
// - An encrypted entry's data starts with a 12-byte encryption header,
//   counted in its compressed size and encrypted like the rest. After
//   decryption its last byte must equal the entry's check byte: the high byte
//   of the CRC-32, or, when the entry has a data descriptor (its writer did
//   not know the CRC while writing the header), the high byte of the DOS
//   time. That is a one-byte test, so one wrong password in 256 passes it;
//   such an entry then fails its CRC check.
// - Header and data are one keystream: the keys that the header leaves are
//   the ones the first data byte is decrypted with, and they run on without
//   a break across refills and across the volumes of a spanned set.
// - The keys always move on with the decrypted byte, never the stored one.
// - Password characters enter as their unsigned byte values, exactly as
//   typed: no case folding, no code page conversion.
#include "codec/codec.h"

#include "core/recovery.h"

enum {
    KEY_0_START = 0x12345678,
    KEY_1_START = 0x23456789,
    KEY_2_START = 0x34567890,
    KEY_1_MULTIPLIER = 134775813, // 0x08088405
    KEY_2_LOW_MASK = 0xFFFF,      // the bits of key 2 the keystream uses
};

void SetUpKeys(const char *password)
{
    State.CipherKeys[0] = KEY_0_START;
    State.CipherKeys[1] = KEY_1_START;
    State.CipherKeys[2] = KEY_2_START;
    for (const BYTE *cursor = (const BYTE *)password; *cursor != 0; cursor++)
        AdvanceKeys(*cursor);
}

void AdvanceKeys(BYTE plain)
{
    DWORD *keys = State.CipherKeys;
    keys[0] = (keys[0] >> 8) ^ State.CrcByteTable[(keys[0] ^ plain) & 0xFF];
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * KEY_1_MULTIPLIER + 1;
    keys[2] = (keys[2] >> 8) ^ State.CrcByteTable[(keys[2] ^ (keys[1] >> 24)) & 0xFF];
}

BYTE DeriveKeystreamByte(void)
{
    // Only the low 16 bits of key 2 matter; bit 1 is forced so that the
    // product is never formed from a zero pair. The product is taken in
    // unsigned 32 bits: two 16-bit values promoted to int could overflow it.
    DWORD t = (State.CipherKeys[2] | 2) & KEY_2_LOW_MASK;
    return (BYTE)((WORD)(t * (t ^ 1)) >> 8);
}

void DecryptInPlace(BYTE *bytes, DWORD count)
{
    for (DWORD i = 0; i < count; i++) {
        BYTE plain = bytes[i] ^ DeriveKeystreamByte();
        bytes[i] = plain;
        AdvanceKeys(plain);
    }
}

// The byte that the decrypted header must end with.
static BYTE ExpectedCheckByte(void)
{
    if (State.HasDescriptor)
        return (BYTE)(State.CurrentHeader.DosTime >> 8);
    return (BYTE)(State.CurrentHeader.EntryCrc >> 24);
}

int VerifyCheckByte(const BYTE *header)
{
    BYTE copy[SIZE_ENCRYPTION_HEADER]; // decrypted here, the caller's bytes stay as read
    CopyRange(copy, header, SIZE_ENCRYPTION_HEADER);
    SetUpKeys(State.EnteredPassword);
    DecryptInPlace(copy, SIZE_ENCRYPTION_HEADER);
    int result = copy[SIZE_ENCRYPTION_HEADER - 1] == ExpectedCheckByte() ? 0 : -1;
    FillBytes(copy, 0, SIZE_ENCRYPTION_HEADER);
    return result;
}

int CheckEntryPassword(void)
{
    if (State.EnteredPassword == 0)
        return 0;

    // The header is read straight from the archive, not through the byte
    // source, which starts empty for the data that follows. It is not
    // carried across a change of disk: a header cut by the end of a volume
    // is a read error.
    BYTE header[SIZE_ENCRYPTION_HEADER];
    UINT got = _lread(State.ArchiveHandle, header, SIZE_ENCRYPTION_HEADER);
    if (got != SIZE_ENCRYPTION_HEADER)
        ReportReadError(READ_ERROR_ENCRYPTION_HEADER);

    // A damaged header may claim less data than the encryption header
    // itself; the entry then has no data left rather than four gigabytes.
    // The field is read and written as a member of the packed header, never
    // through a pointer: it is not on a four-byte boundary.
    DWORD size = State.CurrentHeader.CompressedSize;
    State.CurrentHeader.CompressedSize =
        size > SIZE_ENCRYPTION_HEADER ? size - SIZE_ENCRYPTION_HEADER : 0;

    return VerifyCheckByte(header) == 0 ? 1 : 0;
}
