// Helpers of the decryption and password tests.
#ifndef OMBRIX_TESTS_CRYPT_SUPPORT_H
#define OMBRIX_TESTS_CRYPT_SUPPORT_H

#include <string>
#include <vector>

#include "core/state.h"

// The buffers of set-up, the CRC table and the message table, as the
// program has them when it runs.
void PrepareTestState();
// Fills State.CrcByteTable with a table computed here.
void FillTestCrcTable();

// An encrypted entry made by an encryptor written here: a 12-byte header of
// fixed pseudo-random bytes ending in `checkByte`, then `plain`.
std::vector<unsigned char> EncryptEntry(const char *password, unsigned char checkByte,
                                        const std::vector<unsigned char> &plain);

std::string TestFilePath(const char *name);
void WriteFileBytes(const std::string &path, const std::vector<unsigned char> &bytes);
std::vector<unsigned char> ReadFileBytes(const std::string &path);

// What a fatal failure showed and the code it returned with.
struct FatalOutcome {
    int code = 0;     // 0: the action returned normally
    std::string text; // the message box's text
};
// Runs `action` under a recovery point of its own; the fatal message box is
// read and answered by a timer while it is up.
FatalOutcome RunExpectingFatal(void (*action)());

// One encrypted entry of an archive made by another program.
struct ArchiveCase {
    std::string archive;   // Windows path
    long dataOffset;       // the encryption header's offset
    DWORD compressedSize;  // header included
    WORD flags;            // as in the local header
    WORD dosTime;          // as in the local header
    DWORD crc;             // as in the local header
    std::string password;  // bytes as given to the archiver
    std::string wrong;     // a password whose check byte does not fit
    std::string output;    // where the decrypted data goes
};
std::vector<ArchiveCase> ReadManifest(const char *path);
// Tests both passwords against the entry, then decrypts its data in
// irregular pieces into the case's output file.
void DecryptArchiveCase(const ArchiveCase &c);

#endif
