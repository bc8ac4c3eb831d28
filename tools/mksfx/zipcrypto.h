// mksfx: the traditional ZIP encryption, the stream cipher of three 32-bit
// keys that a password initialises.
#ifndef MKSFX_ZIPCRYPTO_H
#define MKSFX_ZIPCRYPTO_H

#include "common.h"

constexpr size_t SIZE_ENCRYPTION_HEADER = 12; // in front of the data; the last byte is the check byte

class ZipCryptoKeys {
public:
    // Keys set up from `password`, every byte taken unsigned.
    explicit ZipCryptoKeys(const std::string &password);
    uint8_t Encrypt(uint8_t plain);
    uint8_t Decrypt(uint8_t cipher);

private:
    void Update(uint8_t plain);
    uint8_t KeystreamByte() const;
    uint32_t keys_[3];
};

// The 12-byte encryption header and `data`, encrypted with `password`: 11
// bytes from the system's random source, then `checkByte` (the high byte of
// the entry's CRC-32, or of its DOS time when a data descriptor follows).
Bytes EncryptEntryData(const std::string &password, uint8_t checkByte, const Bytes &data);

#endif
