// CRC-32 of the ZIP format: the reflected CRC with polynomial 0xEDB88320,
// run byte by byte through a 256-value table.
//
// The register is State.CrcRegister. Whoever computes a CRC sets it to all
// ones, runs AccumulateCrc over the data in as many pieces as it likes, and
// takes the complement at the end; AccumulateCrc itself conditions nothing.
#include "codec/codec.h"

static const DWORD CRC_POLYNOMIAL = 0xEDB88320u; // x^32 + x^26 + ... + 1, bit-reversed

enum {
    CRC_TABLE_SIZE = 256,         // one value per byte value
    CRC_BYTE_BITS = 8,
    CRC_BYTE_MASK = 0xFF,
};

// The table value of one byte value. The byte is fed bit by bit, lowest
// first, into a register of zeros: whenever the register's low bit and the
// byte's bit differ, the shifted register takes the polynomial. This gives
// the same value as the usual eight reflected steps on the byte itself.
DWORD DeriveCrcEntry(DWORD value)
{
    DWORD work = 0;
    for (int bit = 0; bit < CRC_BYTE_BITS; bit++) {
        DWORD differs = (work ^ (value >> bit)) & 1;
        work >>= 1;
        if (differs != 0)
            work ^= CRC_POLYNOMIAL;
    }
    return work;
}

// Called once at set-up, before anything reads the table.
void FillCrcByteTable(void)
{
    for (DWORD value = 0; value < CRC_TABLE_SIZE; value++)
        State.CrcByteTable[value] = DeriveCrcEntry(value);
}

// Unaligned 32-bit words, read four bytes at a time.
typedef DWORD __attribute__((__may_alias__, __aligned__(1))) UnalignedDword;
enum { CRC_WORD_BYTES = sizeof(DWORD) };

// One table read, one shift and two exclusive-ors per byte. The register is
// kept in a local for the loop and written back once.
//
// Four bytes at a time, the word is combined with the register first and
// the four table steps follow: on this little-endian machine the word's
// lowest byte is the first byte, and each step shifts the next byte of the
// word down to where the byte-by-byte step would combine it. This takes the
// data's exclusive-or out of the chain from one table read to the next.
void AccumulateCrc(const BYTE *bytes, DWORD count)
{
    DWORD crc = State.CrcRegister;
    const DWORD *table = State.CrcByteTable;
    while (count >= CRC_WORD_BYTES) {
        crc ^= *(const UnalignedDword *)bytes;
        crc = (crc >> CRC_BYTE_BITS) ^ table[crc & CRC_BYTE_MASK];
        crc = (crc >> CRC_BYTE_BITS) ^ table[crc & CRC_BYTE_MASK];
        crc = (crc >> CRC_BYTE_BITS) ^ table[crc & CRC_BYTE_MASK];
        crc = (crc >> CRC_BYTE_BITS) ^ table[crc & CRC_BYTE_MASK];
        bytes += CRC_WORD_BYTES;
        count -= CRC_WORD_BYTES;
    }
    while (count-- != 0)
        crc = (crc >> CRC_BYTE_BITS) ^ table[(crc ^ *bytes++) & CRC_BYTE_MASK];
    State.CrcRegister = crc;
}
