#include "support/guarded.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codec/codec.h"
#include "core/input.h"
#include "core/messages.h"
#include "core/recovery.h"

namespace {

unsigned int TestCrcTable[256];

unsigned int CrcStep(unsigned int crc, unsigned char byte)
{
    return (crc >> 8) ^ TestCrcTable[(crc ^ byte) & 0xFF];
}

// The cipher once more, apart from the program's own.
struct TestKeys {
    unsigned int k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    void Update(unsigned char plain)
    {
        k0 = CrcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcStep(k2, (unsigned char)(k1 >> 24));
    }
    unsigned char Encrypt(unsigned char plain)
    {
        unsigned int t = (k2 | 2) & 0xFFFF;
        unsigned char cipher = plain ^ (unsigned char)((t * (t ^ 1)) >> 8);
        Update(plain);
        return cipher;
    }
};

std::string Unhex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += (char)std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16);
    return bytes;
}

std::string CapturedText;

BOOL CALLBACK FindMessageBox(HWND window, LPARAM found)
{
    char className[16];
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && IsWindowVisible(window)) {
        *(HWND *)found = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerMessageBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, (LPARAM)&box);
    if (box == nullptr)
        return;
    char text[1024] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text); // a message box's text control
    CapturedText = text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

} // namespace

void PrepareTestState()
{
    static BYTE inputBuffer[SIZE_IO_BUFFER];
    static BYTE outputChunk[SIZE_IO_BUFFER];
    static BYTE window[SIZE_WINDOW_BLOCK];
    static char messageBuffer[SIZE_MESSAGE_BUFFER];
    FillTestCrcTable();
    State.InputBuffer = inputBuffer;
    State.OutputChunk = outputChunk;
    State.DecodeWindow = window;
    State.MessageBuffer = messageBuffer;
    if (State.LoadedMessages == nullptr)
        LoadMessageTable();
}

void FillTestCrcTable()
{
    for (unsigned int n = 0; n < 256; n++) {
        unsigned int c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        TestCrcTable[n] = c;
        State.CrcByteTable[n] = c;
    }
}

std::vector<unsigned char> EncryptEntry(const char *password, unsigned char checkByte,
                                        const std::vector<unsigned char> &plain)
{
    TestKeys keys;
    for (const unsigned char *p = (const unsigned char *)password; *p != 0; p++)
        keys.Update(*p);
    std::vector<unsigned char> out;
    for (int i = 0; i < SIZE_ENCRYPTION_HEADER - 1; i++)
        out.push_back(keys.Encrypt((unsigned char)(0x3B * i + 0x51)));
    out.push_back(keys.Encrypt(checkByte));
    for (unsigned char b : plain)
        out.push_back(keys.Encrypt(b));
    return out;
}

std::string TestFilePath(const char *name)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "ombrix-crypt-" + std::to_string(GetCurrentProcessId()) + "-" +
           name;
}

void WriteFileBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

std::vector<unsigned char> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

FatalOutcome RunExpectingFatal(void (*action)())
{
    PrepareTestState();
    CapturedText.clear();
    FatalOutcome outcome;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerMessageBox);
    outcome.code = RunUnderRecoveryPoint(action);
    KillTimer(nullptr, timer);
    outcome.text = CapturedText;
    return outcome;
}

std::vector<ArchiveCase> ReadManifest(const char *path)
{
    std::vector<ArchiveCase> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ArchiveCase c;
        std::string offset, size, flags, time, crc, password, wrong;
        std::getline(fields, c.archive, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, flags, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, password, '\t');
        std::getline(fields, wrong, '\t');
        std::getline(fields, c.output, '\t');
        c.dataOffset = std::strtol(offset.c_str(), nullptr, 10);
        c.compressedSize = std::strtoul(size.c_str(), nullptr, 10);
        c.flags = (WORD)std::strtoul(flags.c_str(), nullptr, 10);
        c.dosTime = (WORD)std::strtoul(time.c_str(), nullptr, 10);
        c.crc = std::strtoul(crc.c_str(), nullptr, 10);
        c.password = Unhex(password);
        c.wrong = Unhex(wrong);
        cases.push_back(c);
    }
    return cases;
}

void DecryptArchiveCase(const ArchiveCase &c)
{
    SCOPED_TRACE(c.output);
    State.ArchiveHandle = _lopen(c.archive.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(State.ArchiveHandle, HFILE_ERROR);
    State.CurrentHeader.EntryFlags = c.flags;
    State.CurrentHeader.DosTime = c.dosTime;
    State.CurrentHeader.EntryCrc = c.crc;
    State.HasDescriptor = (c.flags & 0x8) != 0;

    std::string wrong = c.wrong;
    State.EnteredPassword = &wrong[0];
    State.CurrentHeader.CompressedSize = c.compressedSize;
    _llseek(State.ArchiveHandle, c.dataOffset, FILE_BEGIN);
    EXPECT_EQ(CheckEntryPassword(), 0);

    std::string password = c.password;
    State.EnteredPassword = &password[0];
    State.CurrentHeader.CompressedSize = c.compressedSize;
    _llseek(State.ArchiveHandle, c.dataOffset, FILE_BEGIN);
    EXPECT_EQ(CheckEntryPassword(), 1);
    EXPECT_EQ(State.CurrentHeader.CompressedSize, c.compressedSize - SIZE_ENCRYPTION_HEADER);

    std::vector<unsigned char> data;
    static const DWORD pieces[] = {1, 2047, 2048, 13, 700};
    BYTE buffer[SIZE_CHUNK];
    for (size_t p = 0; State.CurrentHeader.CompressedSize != 0; p++) {
        DWORD count = pieces[p % 5];
        if (count > State.CurrentHeader.CompressedSize)
            count = State.CurrentHeader.CompressedSize;
        ASSERT_EQ(_lread(State.ArchiveHandle, buffer, count), count);
        DecryptInPlace(buffer, count);
        data.insert(data.end(), buffer, buffer + count);
        State.CurrentHeader.CompressedSize -= count;
    }
    WriteFileBytes(c.output + ".pieces", data);

    // Once more through the byte source, whose refills decrypt in place.
    State.CurrentHeader.CompressedSize = c.compressedSize;
    _llseek(State.ArchiveHandle, c.dataOffset, FILE_BEGIN);
    ASSERT_EQ(CheckEntryPassword(), 1);
    State.Encrypted = 1;
    State.InputLeft = 0;
    data.clear();
    while (FetchInputByte(&State.FetchedByte) != 0)
        data.push_back((unsigned char)State.FetchedByte);
    State.Encrypted = 0;
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 0u);
    WriteFileBytes(c.output + ".fetched", data);
    _lclose(State.ArchiveHandle);
    State.ArchiveHandle = 0;
    State.EnteredPassword = nullptr;
}
