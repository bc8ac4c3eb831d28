// The traditional ZIP decryption: keys, keystream, the check byte and the
// password test against an entry's encryption header.
//
// A small encryptor written here from the format's description, with a CRC
// table of its own, makes the synthetic entries; archives made by Info-ZIP
// zip and 7-Zip are checked by cipher_archives.py through the
// CipherArchives test below.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "core/recovery.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(CipherKeys, AfterSetUpForKnownPasswords)
{
    struct Case {
        const char *password;
        DWORD keys[3];
    };
    // Values from an implementation built on a library CRC-32.
    const Case cases[] = {
        {"", {0x12345678, 0x23456789, 0x34567890}},
        {"a", {0x64799C96, 0xB303049C, 0xA253270A}},
        {"secret", {0xDDA9E469, 0x96212999, 0xF9FC9651}},
        {"Passw\xf6rd\xe9", {0x93E8D032, 0xCED0A670, 0xC43896A4}}, // above 127
        {"\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c", {0xB8E9A8E2, 0x76A2E75A, 0x13444C37}},
    };
    FillTestCrcTable();
    for (const Case &c : cases) {
        SetUpKeys(c.password);
        EXPECT_EQ(State.CipherKeys[0], c.keys[0]) << c.password;
        EXPECT_EQ(State.CipherKeys[1], c.keys[1]) << c.password;
        EXPECT_EQ(State.CipherKeys[2], c.keys[2]) << c.password;
    }
}

TEST(CipherKeys, KeystreamByteLeavesKeysAlone)
{
    FillTestCrcTable();
    SetUpKeys("secret");
    DWORD before[3] = {State.CipherKeys[0], State.CipherKeys[1], State.CipherKeys[2]};
    BYTE first = DeriveKeystreamByte();
    EXPECT_EQ(DeriveKeystreamByte(), first);
    EXPECT_EQ(0, std::memcmp(before, State.CipherKeys, sizeof before));
    // t = key 2 | 2 in 16 bits; the byte is bits 8..15 of t * (t ^ 1).
    State.CipherKeys[2] = 0xFFFF0000;
    EXPECT_EQ(DeriveKeystreamByte(), (BYTE)((2u * 3u) >> 8));
    State.CipherKeys[2] = 0x0001FFFD;
    EXPECT_EQ(DeriveKeystreamByte(), (BYTE)((0xFFFFu * 0xFFFEu & 0xFFFF) >> 8));
}

// The check byte: the DOS time's high byte when a descriptor follows the
// data, else the CRC's high byte; only that one counts.
TEST(VerifyCheckByte, TakesTimeWithDescriptorElseCrc)
{
    struct Case {
        int hasDescriptor;
        WORD dosTime;
        DWORD crc;
        BYTE checkByte;
        int expected;
    };
    const Case cases[] = {
        {1, 0x5A00, 0x11000000, 0x5A, 0},  // time high byte
        {1, 0x5AFF, 0x5A000000, 0x11, -1}, // the CRC does not count
        {1, 0x5A00, 0x00000000, 0x00, -1}, // nor the time's low byte
        {0, 0x5A00, 0x11000000, 0x11, 0},  // CRC high byte
        {0, 0x1100, 0x5AFFFFFF, 0x11, -1}, // the time does not count
        {0, 0x0000, 0x00112233, 0x33, -1}, // nor the CRC's low byte
    };
    FillTestCrcTable();
    char password[] = "pw";
    State.EnteredPassword = password;
    for (const Case &c : cases) {
        Bytes header = EncryptEntry("pw", c.checkByte, Bytes());
        State.HasDescriptor = c.hasDescriptor;
        State.CurrentHeader.DosTime = c.dosTime;
        State.CurrentHeader.EntryCrc = c.crc;
        EXPECT_EQ(VerifyCheckByte(header.data()), c.expected)
            << c.hasDescriptor << " " << c.dosTime << " " << c.crc;
    }
    State.EnteredPassword = nullptr;
}

// Header and data are one keystream, unbroken across refills of any size.
TEST(DecryptInPlace, ContinuesFromHeaderAcrossPieces)
{
    FillTestCrcTable();
    Bytes plain(5000);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = (unsigned char)(i * 7 + i / 251);
    char password[] = "p\xe4ss\xff";
    Bytes entry = EncryptEntry(password, 0xC3, plain);
    State.EnteredPassword = password;
    State.HasDescriptor = 0;
    State.CurrentHeader.EntryCrc = 0xC3000000;
    ASSERT_EQ(VerifyCheckByte(entry.data()), 0);
    const DWORD pieces[] = {1, 2047, 2048, 13, 5000};
    DWORD done = SIZE_ENCRYPTION_HEADER;
    for (size_t p = 0; done < entry.size(); p++) {
        DWORD count = pieces[p % 5];
        if (count > entry.size() - done)
            count = (DWORD)(entry.size() - done);
        DecryptInPlace(entry.data() + done, count);
        done += count;
    }
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), entry.begin() + SIZE_ENCRYPTION_HEADER));
    State.EnteredPassword = nullptr;
}

// A fresh set-up between header and data decrypts the data to other bytes.
TEST(DecryptInPlace, KeysSetUpAgainGiveOtherBytes)
{
    FillTestCrcTable();
    Bytes plain(64, 'x');
    Bytes entry = EncryptEntry("pw", 0x01, plain);
    SetUpKeys("pw");
    DecryptInPlace(entry.data() + SIZE_ENCRYPTION_HEADER, 64);
    EXPECT_FALSE(std::equal(plain.begin(), plain.end(), entry.begin() + SIZE_ENCRYPTION_HEADER));
}

class CheckEntryPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillTestCrcTable();
        path = TestFilePath("entry.bin");
        State.HasDescriptor = 0;
        State.CurrentHeader.EntryCrc = 0x9E000000;
    }
    void TearDown() override
    {
        if (State.ArchiveHandle != 0)
            _lclose(State.ArchiveHandle);
        State.ArchiveHandle = 0;
        State.EnteredPassword = nullptr;
        std::remove(path.c_str());
    }
    void OpenEntry(const Bytes &bytes)
    {
        WriteFileBytes(path, bytes);
        State.ArchiveHandle = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
        ASSERT_NE(State.ArchiveHandle, HFILE_ERROR);
        State.CurrentHeader.CompressedSize = (DWORD)bytes.size();
    }
    LONG Position() { return _llseek(State.ArchiveHandle, 0, FILE_CURRENT); }

    std::string path;
    char password[8] = "right";
    char wrong[8] = "wrong";
};

TEST_F(CheckEntryPasswordTest, FittingPasswordLeavesDataAndKeysReady)
{
    Bytes plain = {'d', 'a', 't', 'a'};
    OpenEntry(EncryptEntry(password, 0x9E, plain));
    State.EnteredPassword = password;
    EXPECT_EQ(CheckEntryPassword(), 1);
    EXPECT_EQ(Position(), SIZE_ENCRYPTION_HEADER);
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 4u);
    BYTE data[4];
    ASSERT_EQ(_lread(State.ArchiveHandle, data, 4), 4u);
    DecryptInPlace(data, 4);
    EXPECT_EQ(0, std::memcmp(data, plain.data(), 4));
}

TEST_F(CheckEntryPasswordTest, WrongPasswordAnswersZero)
{
    // "wrong" decrypts this header's last byte to something else: the
    // encryptor's check byte is chosen so.
    Bytes entry = EncryptEntry(password, 0x9E, Bytes(10, 'z'));
    SetUpKeys(wrong);
    Bytes header(entry.begin(), entry.begin() + SIZE_ENCRYPTION_HEADER);
    DecryptInPlace(header.data(), SIZE_ENCRYPTION_HEADER);
    ASSERT_NE(header.back(), 0x9E);
    OpenEntry(entry);
    State.EnteredPassword = wrong;
    EXPECT_EQ(CheckEntryPassword(), 0);
}

TEST_F(CheckEntryPasswordTest, NoPasswordReadsNothing)
{
    OpenEntry(EncryptEntry(password, 0x9E, Bytes(10, 'z')));
    State.EnteredPassword = nullptr;
    EXPECT_EQ(CheckEntryPassword(), 0);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 22u);
}

// An encrypted empty file: the header is all its data.
TEST_F(CheckEntryPasswordTest, EmptyFileHasOnlyTheHeader)
{
    OpenEntry(EncryptEntry(password, 0x9E, Bytes()));
    State.EnteredPassword = password;
    EXPECT_EQ(CheckEntryPassword(), 1);
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 0u);
}

TEST_F(CheckEntryPasswordTest, ShortHeaderIsReadError14)
{
    Bytes entry = EncryptEntry(password, 0x9E, Bytes());
    entry.resize(SIZE_ENCRYPTION_HEADER - 1);
    OpenEntry(entry);
    State.EnteredPassword = password;
    FatalOutcome outcome = RunExpectingFatal([] { CheckEntryPassword(); });
    EXPECT_EQ(outcome.code, RECOVERY_ABORTED);
    EXPECT_NE(outcome.text.find(" <14>"), std::string::npos) << outcome.text;
}

// Entries of archives made by other programs, listed by cipher_archives.py:
// each entry's data is decrypted here in irregular pieces and written out
// for the script to compare with the original file.
TEST(CipherArchives, DecryptEntriesOfOtherArchivers)
{
    const char *manifest = std::getenv("OMBRIX_CRYPT_MANIFEST");
    if (manifest == nullptr)
        GTEST_SKIP() << "run by cipher_archives.py";
    PrepareTestState();
    std::vector<ArchiveCase> cases = ReadManifest(manifest);
    ASSERT_FALSE(cases.empty());
    for (const ArchiveCase &c : cases)
        DecryptArchiveCase(c);
}

} // namespace
