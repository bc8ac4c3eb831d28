// Set-up against fixture files: the stub CRC and its range, the header
// strings and their limits, the end record, the entry point and the
// signatures. Each test writes a small file laid out like a finished
// program's (DOS header, NT headers, section table, configuration block,
// header strings, archive), points OwnPath at it and fills the program's
// ConfigBlock as a builder would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "box_watcher.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "setup_fixture.h"

namespace {

const DWORD LFANEW = 64;
const DWORD SECTION_TABLE = LFANEW + 248;
const DWORD BLOCK_AT = 400;
const DWORD STRINGS_AT = 512;
const DWORD ENTRY_POINT = 0x1234;
const char MARKER[] = "KTQ\x01sfx\x02";
const std::string DAMAGED_TEXT =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

DWORD Crc32(const BYTE *bytes, size_t count)
{
    DWORD crc = 0xFFFFFFFF;
    while (count--) {
        crc ^= *bytes++;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320 & -(crc & 1));
    }
    return ~crc;
}

void Put32(std::vector<BYTE> &file, size_t at, DWORD value)
{
    std::memcpy(&file[at], &value, 4);
}

struct Fixture {
    std::vector<BYTE> file;
    DWORD headerStrings = 0;
    DWORD archiveStart = 0;
    DWORD endRecord = 0;
};

// A finished-looking file with `strings` as its header-string block (none
// when empty) and an archive that is only an end record.
Fixture MakeFixture(const std::string &strings)
{
    Fixture f;
    f.file.assign(STRINGS_AT, 0);
    f.file[0] = 'M';
    f.file[1] = 'Z';
    Put32(f.file, 60, LFANEW);
    std::memcpy(&f.file[LFANEW], "PE\0\0", 4);
    Put32(f.file, LFANEW + 40, ENTRY_POINT);
    std::memcpy(&f.file[SECTION_TABLE], ".text", 5);
    std::memcpy(&f.file[BLOCK_AT], MARKER, 8);
    Put32(f.file, BLOCK_AT + 8, 0x5A5A5A5A); // StubCrc's place: counted as zero
    f.headerStrings = strings.empty() ? 0 : STRINGS_AT;
    f.file.insert(f.file.end(), strings.begin(), strings.end());
    f.archiveStart = f.file.size();
    f.endRecord = f.archiveStart;
    const BYTE endRecord[22] = {'P', 'K', 5, 6};
    f.file.insert(f.file.end(), endRecord, endRecord + sizeof endRecord);
    return f;
}

DWORD FixtureCrc(const Fixture &f, DWORD start)
{
    std::vector<BYTE> range(f.file.begin(), f.file.begin() + f.archiveStart);
    Put32(range, BLOCK_AT + 8, 0);
    return Crc32(range.data() + start, range.size() - start);
}

std::string FixturePath()
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "ombrix-setup-fixture.exe";
}

void WriteFixture(const std::vector<BYTE> &bytes)
{
    HANDLE file = CreateFileA(FixturePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), bytes.size(), &written, nullptr);
    CloseHandle(file);
}

// The configuration block as a builder would fill it for `f`.
void Configure(const Fixture &f, DWORD flags, bool withCrc)
{
    ConfigBlock.ArchiveStart = f.archiveStart;
    ConfigBlock.HeaderStringsOffset = f.headerStrings;
    ConfigBlock.EndRecordOffset = f.endRecord;
    ConfigBlock.OptionFlags = flags;
    ConfigBlock.ExpectedEntryPoint = ENTRY_POINT;
    ConfigBlock.StubCrc =
        withCrc ? FixtureCrc(f, (flags & OPT_CRC_AFTER_HEADERS) ? SECTION_TABLE : 0) : 0;
}

struct SetupResult {
    bool failed;
    std::vector<SeenBox> boxes;
};

// Runs PrepareArchive on the fixture file from a fresh state, then releases
// what it opened.
SetupResult RunSetup(BoxWatcher &watcher, const std::vector<BYTE> &bytes)
{
    PrepareStartupBlocks();
    WriteFixture(bytes);
    lstrcpyA(State.OwnPath, FixturePath().c_str());
    State.DestinationFolder[0] = 0;
    State.ReservedText[0] = 0;
    FillBytes(State.CustomCaption, 0, SIZE_CAPTION_BLOCK);
    FillBytes(State.InfoText, 0, SIZE_INFO_BLOCK);
    State.StartupPrompt = nullptr;
    State.Spanned = 0;
    State.ArchiveHandle = 0;
    SetupResult result;
    result.failed = RunGuarded([] { PrepareArchive(); }).failed;
    if (State.ArchiveHandle == HFILE_ERROR)
        State.ArchiveHandle = 0;
    ReleaseIoResources();
    State.DecodeWindow = nullptr;
    PrepareStartupBlocks();
    result.boxes = watcher.Take();
    return result;
}

void ExpectHeaderCorrupt(const SetupResult &r, const std::string &what)
{
    EXPECT_TRUE(r.failed) << what;
    ASSERT_EQ(r.boxes.size(), 1u) << what;
    EXPECT_EQ(r.boxes[0].text, TEXT_HEADER_CORRUPT) << what;
    EXPECT_EQ(r.boxes[0].caption, TEXT_PRODUCT_TITLE) << what;
    EXPECT_TRUE(r.boxes[0].errorIcon) << what;
    EXPECT_FALSE(r.boxes[0].owned) << what;
}

void ExpectDamaged(const SetupResult &r, const std::string &what)
{
    EXPECT_TRUE(r.failed) << what;
    ASSERT_EQ(r.boxes.size(), 1u) << what;
    EXPECT_EQ(r.boxes[0].text, DAMAGED_TEXT) << what;
    EXPECT_TRUE(r.boxes[0].errorIcon) << what;
    EXPECT_FALSE(r.boxes[0].owned) << what;
}

void ExpectSuccess(const SetupResult &r, const std::string &what)
{
    EXPECT_FALSE(r.failed) << what;
    EXPECT_TRUE(r.boxes.empty()) << what << ": " << (r.boxes.empty() ? "" : r.boxes[0].text);
}

const std::string SOME_STRINGS = std::string("C:\\out\0res\0\0cap\0info", 20);

enum Expect { OK, CORRUPT };

struct CrcCase {
    const char *what;
    DWORD flags;
    bool withCrc;
    long changeAt; // a byte of the file changed after the CRC; -1 none
    Expect expect;
};

const CrcCase CRC_CASES[] = {
    {"correct CRC", 0, true, -1, OK},
    {"NT headers changed", 0, true, LFANEW + 88, CORRUPT},
    {"NT headers changed, CRC after headers", OPT_CRC_AFTER_HEADERS, true, LFANEW + 88, OK},
    {"DOS header changed, CRC after headers", OPT_CRC_AFTER_HEADERS, true, 2, OK},
    {"section table changed, CRC after headers", OPT_CRC_AFTER_HEADERS, true, SECTION_TABLE, CORRUPT},
    {"header string changed", 0, true, STRINGS_AT + 3, CORRUPT},
    {"last byte before the archive", 0, true, STRINGS_AT + 19, CORRUPT},
    {"StubCrc's own bytes", 0, true, BLOCK_AT + 9, OK},
    {"archive changed", 0, true, STRINGS_AT + 20 + 10, OK},
    {"no CRC, headers changed", 0, false, LFANEW + 88, OK},
    {"marker changed", 0, true, BLOCK_AT + 3, CORRUPT},
    {"no CRC, marker changed", 0, false, BLOCK_AT + 3, OK},
};

TEST(StubCrc, RangeAndItsChanges)
{
    BoxWatcher watcher;
    for (const CrcCase &c : CRC_CASES) {
        Fixture f = MakeFixture(SOME_STRINGS);
        Configure(f, c.flags, c.withCrc);
        if (c.changeAt >= 0)
            f.file[c.changeAt] ^= 0x01;
        SetupResult r = RunSetup(watcher, f.file);
        if (c.expect == OK)
            ExpectSuccess(r, c.what);
        else
            ExpectHeaderCorrupt(r, c.what);
    }
}

TEST(StubCrc, FailuresOfTheRangeItself)
{
    BoxWatcher watcher;
    Fixture f = MakeFixture(SOME_STRINGS);
    Configure(f, OPT_CRC_AFTER_HEADERS, true);
    Put32(f.file, 60, 0xFFFFFFF0); // a section table far beyond the range
    ExpectHeaderCorrupt(RunSetup(watcher, f.file), "e_lfanew beyond the range");

    f = MakeFixture(SOME_STRINGS);
    Configure(f, 0, true);
    ConfigBlock.ArchiveStart = f.file.size() + 100; // the read comes short
    ConfigBlock.HeaderStringsOffset = 0;
    ExpectHeaderCorrupt(RunSetup(watcher, f.file), "range beyond the file");

    f = MakeFixture(SOME_STRINGS);
    Configure(f, 0, true);
    lstrcpyA(State.OwnPath, "Z:\\no\\such\\file.exe");
    PrepareStartupBlocks();
    SetupOutcome outcome = RunGuarded([] { PrepareArchive(); });
    EXPECT_TRUE(outcome.failed);
    State.ArchiveHandle = 0;
    std::vector<SeenBox> boxes = watcher.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, TEXT_HEADER_CORRUPT);
}

TEST(HeaderStrings, LongestBlockIsReadAndOneMoreByteRefused)
{
    BoxWatcher watcher;
    // 262 + 111 + 521 + 71 + 291 = 1256 bytes with the NULs; the first four
    // strings are longer than their limits.
    std::string block = std::string(261, 'f') + '\0' + std::string(110, 'r') + '\0' +
                        std::string(520, 'p') + '\0' + std::string(70, 'c') + '\0' +
                        std::string(290, 'i') + '\0';
    ASSERT_EQ(block.size(), 1256u);
    Fixture f = MakeFixture(block);
    Configure(f, OPT_CUSTOM_CAPTION, true);
    SetupResult r = RunSetup(watcher, f.file);
    ExpectSuccess(r, "1256 bytes");
    EXPECT_EQ(std::string(State.DestinationFolder), std::string(260, 'f'));
    EXPECT_EQ(std::string(State.ReservedText), std::string(103, 'r'));
    ASSERT_NE(State.StartupPrompt, nullptr);
    EXPECT_EQ(std::string(State.StartupPrompt), std::string(513, 'p'));
    EXPECT_EQ(std::string(State.CustomCaption), std::string(64, 'c'));
    EXPECT_EQ(std::string(State.InfoText), std::string(290, 'i'));

    block.insert(block.end() - 1, 'i');
    f = MakeFixture(block);
    Configure(f, OPT_CUSTOM_CAPTION, true);
    ExpectHeaderCorrupt(RunSetup(watcher, f.file), "1257 bytes");

    f = MakeFixture(SOME_STRINGS);
    Configure(f, 0, false);
    ConfigBlock.HeaderStringsOffset = f.archiveStart + 1; // negative length
    ExpectHeaderCorrupt(RunSetup(watcher, f.file), "negative length");

    // An offset that _llseek can't take, with a length that looks sound:
    // ArchiveStart - 0xFFFFFFFF wraps round to ArchiveStart + 1.
    f = MakeFixture(SOME_STRINGS);
    Configure(f, 0, false);
    ConfigBlock.HeaderStringsOffset = 0xFFFFFFFF;
    ExpectHeaderCorrupt(RunSetup(watcher, f.file), "offset 0xFFFFFFFF");
}

struct StringsCase {
    const char *what;
    std::string block;
    DWORD flags;
    const char *folder, *reserved, *prompt, *caption, *info;
};

const StringsCase STRINGS_CASES[] = {
    {"all five", std::string("C:\\out\0res\0go?\0cap\0info\0", 25), OPT_CUSTOM_CAPTION,
     "C:\\out", "res", "go?", "cap", "info"},
    {"caption without its bit", std::string("a\0b\0c\0d\0e\0", 10), 0, "a", "b", "c", "", "e"},
    {"only the first string", std::string("only\0", 5), OPT_CUSTOM_CAPTION, "only", "", nullptr,
     "", ""},
    {"no NUL at the block's end", std::string("abc", 3), 0, "abc", "", nullptr, "", ""},
    {"info without NUL", std::string("\0\0\0\0xyz", 7), 0, "", "", nullptr, "", "xyz"},
    {"300-character folder", std::string(300, 'd') + std::string("\0r\0", 3), 0,
     "", "r", nullptr, "", ""},
};

TEST(HeaderStrings, SplitCutAndTaken)
{
    BoxWatcher watcher;
    for (const StringsCase &c : STRINGS_CASES) {
        Fixture f = MakeFixture(c.block);
        Configure(f, c.flags, true);
        ExpectSuccess(RunSetup(watcher, f.file), c.what);
        std::string folder = *c.folder ? c.folder : "";
        if (c.block.size() >= 300 && c.block[0] == 'd')
            folder = std::string(260, 'd');
        EXPECT_EQ(std::string(State.DestinationFolder), folder) << c.what;
        EXPECT_STREQ(State.ReservedText, c.reserved) << c.what;
        if (c.prompt == nullptr)
            EXPECT_EQ(State.StartupPrompt, nullptr) << c.what;
        else if (State.StartupPrompt != nullptr)
            EXPECT_STREQ(State.StartupPrompt, c.prompt) << c.what;
        else
            ADD_FAILURE() << c.what << ": no prompt";
        EXPECT_STREQ(State.CustomCaption, c.caption) << c.what;
        EXPECT_STREQ(State.InfoText, c.info) << c.what;
    }
}

TEST(HeaderStrings, NoneWhenTheOffsetIsZero)
{
    BoxWatcher watcher;
    Fixture f = MakeFixture("");
    Configure(f, OPT_CUSTOM_CAPTION, true);
    ExpectSuccess(RunSetup(watcher, f.file), "no strings");
    EXPECT_STREQ(State.DestinationFolder, "");
    EXPECT_EQ(State.StartupPrompt, nullptr);
    EXPECT_STREQ(State.CustomCaption, "");
    EXPECT_STREQ(State.InfoText, "");
}

struct EndRecordCase {
    const char *what;
    long offsetChange; // added to the true offset
    bool useOverride;  // take offsetOverride in place of the true offset
    DWORD offsetOverride;
    DWORD flags;
    bool damaged;
};

const EndRecordCase END_RECORD_CASES[] = {
    {"in place", 0, false, 0, 0, false},
    {"one byte off", 1, false, 0, 0, true},
    {"beyond the file", 1000, false, 0, 0, true},
    {"three bytes before the end", 19, false, 0, 0, true}, // short read
    {"not verified", 0, true, 0, 0, false},
    // The failed seek answers -1, which must not pass for this offset: the
    // file stands at the archive's start then, right at the end record.
    {"offset 0xFFFFFFFF", 0, true, 0xFFFFFFFF, 0, true},
    {"offset 0x80000000", 0, true, 0x80000000, 0, true},
};

TEST(EndRecord, FoundOnlyWhereTheBuilderSaid)
{
    BoxWatcher watcher;
    for (const EndRecordCase &c : END_RECORD_CASES) {
        Fixture f = MakeFixture(SOME_STRINGS);
        Configure(f, c.flags, true);
        ConfigBlock.EndRecordOffset = c.useOverride ? c.offsetOverride : f.endRecord + c.offsetChange;
        SetupResult r = RunSetup(watcher, f.file);
        if (c.damaged)
            ExpectDamaged(r, c.what);
        else
            ExpectSuccess(r, c.what);
        EXPECT_EQ(State.Spanned, (c.flags & OPT_SPANNED) ? 1 : 0);
    }
}

TEST(Setup, CompletesSignaturesAndAllocates)
{
    BoxWatcher watcher;
    Fixture f = MakeFixture(SOME_STRINGS);
    Configure(f, OPT_EXE_VOLUMES, true);
    PrepareStartupBlocks();
    WriteFixture(f.file);
    lstrcpyA(State.OwnPath, FixturePath().c_str());
    ASSERT_FALSE(RunGuarded([] { PrepareArchive(); }).failed);
    EXPECT_EQ(std::memcmp(State.SigLocalHeader.Bytes, "PK\x03\x04", 5), 0);
    EXPECT_EQ(std::memcmp(State.SigCentralHeader.Bytes, "PK\x01\x02", 5), 0);
    EXPECT_EQ(std::memcmp(State.SigEndRecord.Bytes, "PK\x05\x06", 5), 0);
    EXPECT_EQ(std::memcmp(State.SigSpanMarker.Bytes, "PK00", 5), 0);
    EXPECT_EQ(std::memcmp(State.SigDescriptor.Bytes, "PK\x07\x08", 5), 0);
    EXPECT_EQ(State.ExeVolumes, 1);
    EXPECT_NE(State.ArchiveHandle, 0);
    EXPECT_NE(State.InputBuffer, nullptr);
    EXPECT_NE(State.OutputChunk, nullptr);
    EXPECT_NE(State.DecodeWindow, nullptr);
    EXPECT_NE(State.LoadedMessages, nullptr);
    EXPECT_EQ(State.CrcByteTable[1], 0x77073096u);
    ReleaseIoResources();
    EXPECT_EQ(State.ArchiveHandle, 0);
    EXPECT_EQ(State.InputBuffer, nullptr);
    EXPECT_EQ(State.OutputChunk, nullptr);
    EXPECT_EQ(State.DecodeWindow, nullptr);
    ReleaseIoResources(); // a second release finds nothing to do
    PrepareStartupBlocks();
    EXPECT_TRUE(watcher.Take().empty());
}

TEST(EntryPoint, MatchesTheFilesOwnHeader)
{
    Fixture f = MakeFixture(SOME_STRINGS);
    WriteFixture(f.file);
    lstrcpyA(State.OwnPath, FixturePath().c_str());
    ConfigBlock.ExpectedEntryPoint = ENTRY_POINT;
    EXPECT_EQ(VerifyEntryPoint(), 1);
    ConfigBlock.ExpectedEntryPoint = ENTRY_POINT + 1;
    EXPECT_EQ(VerifyEntryPoint(), 0);

    ConfigBlock.ExpectedEntryPoint = ENTRY_POINT;
    std::vector<BYTE> truncated(f.file.begin(), f.file.begin() + LFANEW + 100);
    WriteFixture(truncated);
    EXPECT_EQ(VerifyEntryPoint(), 0);
    Put32(f.file, 60, 0x7FFFFFF0);
    WriteFixture(f.file);
    EXPECT_EQ(VerifyEntryPoint(), 0);
    // The failed seek must not leave the read where the DOS header ended,
    // which here is where the NT headers lie.
    Put32(f.file, 60, 0xFFFFFFFF);
    WriteFixture(f.file);
    EXPECT_EQ(VerifyEntryPoint(), 0);
    lstrcpyA(State.OwnPath, "Z:\\no\\such\\file.exe");
    EXPECT_EQ(VerifyEntryPoint(), 0);
}

} // namespace
