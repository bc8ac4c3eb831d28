// mksfx: the traditional ZIP encryption.
//
// Format notes: each plain byte moves the keys on (key 0 by one CRC-32 step
// of the byte, key 1 by a linear congruential step of key 0's low byte,
// key 2 by one CRC-32 step of key 1's top byte); the keystream byte comes
// from the low 16 bits of key 2. The encryption header's first 11 bytes
// must be unpredictable: with a fixed header, two entries under one
// password would share their keystream.
#include "zipcrypto.h"

#include <zlib.h>

#include <random>

static uint32_t CrcStep(uint32_t crc, uint8_t byte)
{
    static const z_crc_t *table = get_crc_table();
    return (crc >> 8) ^ table[(crc ^ byte) & 0xFF];
}

ZipCryptoKeys::ZipCryptoKeys(const std::string &password)
    : keys_{0x12345678, 0x23456789, 0x34567890}
{
    for (char c : password)
        Update(static_cast<uint8_t>(c));
}

void ZipCryptoKeys::Update(uint8_t plain)
{
    keys_[0] = CrcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = CrcStep(keys_[2], keys_[1] >> 24);
}

uint8_t ZipCryptoKeys::KeystreamByte() const
{
    uint32_t t = (keys_[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

uint8_t ZipCryptoKeys::Encrypt(uint8_t plain)
{
    uint8_t cipher = plain ^ KeystreamByte();
    Update(plain);
    return cipher;
}

uint8_t ZipCryptoKeys::Decrypt(uint8_t cipher)
{
    uint8_t plain = cipher ^ KeystreamByte();
    Update(plain);
    return plain;
}

Bytes EncryptEntryData(const std::string &password, uint8_t checkByte, const Bytes &data)
{
    static std::random_device source;
    ZipCryptoKeys keys(password);
    Bytes out;
    out.reserve(SIZE_ENCRYPTION_HEADER + data.size());
    for (size_t i = 0; i + 1 < SIZE_ENCRYPTION_HEADER; i++)
        out.push_back(keys.Encrypt(static_cast<uint8_t>(source())));
    out.push_back(keys.Encrypt(checkByte));
    for (uint8_t b : data)
        out.push_back(keys.Encrypt(b));
    return out;
}
