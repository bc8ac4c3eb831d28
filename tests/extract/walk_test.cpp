// The extraction run over small archives built in the test: the walk's
// records, its failures and its recovery point.
#include "fixture.h"

#include "core/config.h"
#include "core/extract.h"
#include "core/messages.h"
#include "core/recovery.h"

namespace {

// "The quick brown fox jumps over the lazy dog.\n" 100 times, raw Deflate.
const Bytes FoxText = [] {
    std::string line = "The quick brown fox jumps over the lazy dog.\n";
    std::string text;
    for (int i = 0; i < 100; i++)
        text += line;
    return TextBytes(text);
}();
const Bytes FoxDeflated = {
    0xed, 0xca, 0xc9, 0x01, 0x40, 0x30, 0x14, 0x45, 0xd1, 0xbd, 0x2a, 0x5e, 0x05, 0xaa, 0x49,
    0x03, 0x86, 0x18, 0xc3, 0x27, 0xc4, 0x54, 0x3d, 0x45, 0x58, 0xde, 0xf5, 0x39, 0xae, 0xf3,
    0x5a, 0x53, 0x5f, 0x8d, 0x2a, 0xa3, 0x9d, 0xb3, 0x1a, 0xbb, 0x34, 0xa4, 0x69, 0xd9, 0x64,
    0x87, 0x8f, 0xda, 0x3f, 0x0e, 0xc5, 0x73, 0xab, 0xb6, 0x36, 0xcf, 0x1c, 0x99, 0x4c, 0x26,
    0x93, 0xc9, 0x64, 0x32, 0x99, 0x4c, 0x26, 0x93, 0xc9, 0x64, 0x32, 0xf9, 0x8f, 0xfc, 0x02,
};
const Bytes EmptyDeflated = {0x03, 0x00};

ZipEntry DeflatedFox(const std::string &name)
{
    ZipEntry entry;
    entry.Name = name;
    entry.Method = METHOD_DEFLATED;
    entry.Data = FoxDeflated;
    entry.Crc = Crc32(FoxText);
    entry.CompressedSize = (uint32_t)FoxDeflated.size();
    entry.UncompressedSize = (uint32_t)FoxText.size();
    return entry;
}

std::string ReadErrorText(const std::string &path, int code)
{
    return "Error reading " + path + ".  Possible cause: bad disk or file transfer error. <" +
           std::to_string(code) + ">";
}

const std::string BadHeaderText = "Invalid ZIP header.  Possible cause: file transfer error.";

class WalkTest : public ExtractTest {
  protected:
    // Builds the archive with `entries`, a central directory and an end
    // record, and runs an extraction over it.
    int ExtractEntries(const std::vector<ZipEntry> &entries)
    {
        ZipWriter zip;
        for (const ZipEntry &entry : entries)
            zip.Local(entry);
        zip.CentralDirectory();
        zip.End();
        UseArchive(zip.Out);
        return Extract();
    }
};

TEST_F(WalkTest, FolderTwoDeflatedFilesCentralDirectoryAndComment)
{
    ZipWriter zip;
    zip.Local(FolderEntry("docs/"));
    zip.Local(DeflatedFox("docs/fox.txt"));
    zip.Local(DeflatedFox("fox2.txt"));
    zip.CentralDirectory();
    zip.End("an archive comment");
    zip.Raw(TextBytes("bytes behind the end record are never read"));
    UseArchive(zip.Out);
    RecoveryContext *before = State.RecoveryPoint;
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(State.RecoveryPoint, before);
    EXPECT_EQ(State.ExtractionActive, 0);
    EXPECT_TRUE(IsFolder(Out + "\\docs"));
    EXPECT_EQ(ReadFileBytes(Out + "\\docs\\fox.txt"), FoxText);
    EXPECT_EQ(ReadFileBytes(Out + "\\fox2.txt"), FoxText);
    EXPECT_EQ(State.FilesUnzipped, 2u);
    EXPECT_TRUE(Boxes.Texts.empty());
    EXPECT_EQ(State.OutputHandle, 0);
}

TEST_F(WalkTest, StoredSizesAroundAChunk)
{
    std::vector<ZipEntry> entries;
    const size_t sizes[] = {0, 1, 2047, 2048, 2049, 65536, 65537};
    for (size_t size : sizes)
        entries.push_back(StoredEntry("s" + std::to_string(size), PatternBytes(size, size)));
    EXPECT_EQ(ExtractEntries(entries), 0);
    for (size_t size : sizes)
        EXPECT_EQ(ReadFileBytes(Out + "\\s" + std::to_string(size)), PatternBytes(size, size))
            << size;
    EXPECT_EQ(State.FilesUnzipped, 7u);
    // Whole chunks only: 1 + 1 + 32 + 32 of them.
    EXPECT_EQ(State.BytesWritten, 2048u * 66);
}

TEST_F(WalkTest, ArchiveStartsBehindTheProgram)
{
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.CentralDirectory();
    zip.End();
    UseArchive(zip.Out, PatternBytes(3000));
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(ReadFileText(Out + "\\a.txt"), "alpha");
}

TEST_F(WalkTest, UnreachableArchiveStartIsAnIoError)
{
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.CentralDirectory();
    zip.End();
    for (DWORD start : {0xFFFFFFFFu, 0x80000000u}) {
        UseArchive(zip.Out);
        ConfigBlock.ArchiveStart = start;
        Boxes.Texts.clear();
        EXPECT_EQ(Extract(), RECOVERY_ABORTED) << start;
        ASSERT_EQ(Boxes.Texts.size(), 1u) << start;
        EXPECT_EQ(Boxes.Texts[0], LookUpMessage(MSG_IO_ERROR)) << start;
    }
    ConfigBlock.ArchiveStart = 0;
}

TEST_F(WalkTest, MissingEndRecordIsReadErrorNine)
{
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.CentralDirectory();
    UseArchive(zip.Out);
    RecoveryContext *before = State.RecoveryPoint;
    EXPECT_EQ(Extract(), RECOVERY_ABORTED);
    EXPECT_EQ(State.RecoveryPoint, before);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], ReadErrorText(Archive, READ_ERROR_SIGNATURE));
    EXPECT_EQ(ReadFileText(Out + "\\a.txt"), "alpha");
}

TEST_F(WalkTest, ShortRecordsGiveTheirCodes)
{
    struct Case {
        Bytes Tail;
        int Code;
    };
    Bytes local = {'P', 'K', 3, 4, 20, 0};
    Bytes central = {'P', 'K', 1, 2, 20, 0};
    Bytes end = {'P', 'K', 5, 6, 0, 0};
    Bytes name = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'a'};
    const Case cases[] = {
        {local, READ_ERROR_LOCAL_HEADER},
        {central, READ_ERROR_CENTRAL_HEADER},
        {end, READ_ERROR_END_RECORD},
        {name, READ_ERROR_ENTRY_NAME},
        {{'P', 'K'}, READ_ERROR_SIGNATURE},
    };
    for (const Case &c : cases) {
        Boxes.Texts.clear();
        UseArchive(c.Tail);
        EXPECT_EQ(Extract(), RECOVERY_ABORTED);
        ASSERT_EQ(Boxes.Texts.size(), 1u);
        EXPECT_EQ(Boxes.Texts[0], ReadErrorText(Archive, c.Code));
    }
}

TEST_F(WalkTest, SpanMarkerFirstIsPassedOver)
{
    ZipWriter zip;
    zip.Raw({'P', 'K', '0', '0'});
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.CentralDirectory();
    zip.End();
    UseArchive(zip.Out);
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(ReadFileText(Out + "\\a.txt"), "alpha");
}

TEST_F(WalkTest, NamesOf200Accepted201Refused)
{
    std::string name200(200, 'n');
    Out = Root + "o"; // keeps the output path within 260 characters
    EXPECT_EQ(ExtractEntries({StoredEntry(name200, TextBytes("x"))}), 0);
    EXPECT_EQ(ReadFileText(Out + "\\" + name200), "x");

    std::string name201(201, 'n');
    EXPECT_EQ(ExtractEntries({StoredEntry(name201, TextBytes("x"))}), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], LookUpMessage(MSG_NAME_TOO_LONG));

    // In a central header alike.
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.Central(name201);
    zip.End();
    UseArchive(zip.Out);
    EXPECT_EQ(Extract(), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 2u);
    EXPECT_EQ(Boxes.Texts[1], LookUpMessage(MSG_NAME_TOO_LONG));
}

TEST_F(WalkTest, FolderEntryData)
{
    // An empty deflated stream behind a folder entry is skipped.
    ZipEntry folder = FolderEntry("d/");
    folder.Method = METHOD_DEFLATED;
    folder.Data = EmptyDeflated;
    folder.CompressedSize = 2;
    EXPECT_EQ(ExtractEntries({folder, StoredEntry("d/a.txt", TextBytes("alpha"))}), 0);
    EXPECT_EQ(ReadFileText(Out + "\\d\\a.txt"), "alpha");

    // A folder entry with both sizes set keeps its data, which is then read
    // as the next record.
    ZipEntry sized = StoredEntry("e/", TextBytes("data!"));
    EXPECT_EQ(ExtractEntries({sized}), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], BadHeaderText);
    EXPECT_TRUE(IsFolder(Out + "\\e"));
}

TEST_F(WalkTest, DescriptorAsARecordIsABadHeader)
{
    ZipWriter zip;
    zip.Raw({'P', 'K', 7, 8});
    UseArchive(zip.Out);
    EXPECT_EQ(Extract(), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], BadHeaderText);
}

TEST_F(WalkTest, DescriptorBehindTheDataIsSkipped)
{
    ZipEntry entry = DeflatedFox("fox.txt");
    entry.Flags = ENTRY_FLAG_DESCRIPTOR;
    entry.Descriptor = true;
    ZipEntry stored = StoredEntry("b.bin", PatternBytes(3000));
    stored.Flags = ENTRY_FLAG_DESCRIPTOR;
    stored.Descriptor = true;
    EXPECT_EQ(ExtractEntries({entry, stored}), 0);
    EXPECT_EQ(ReadFileBytes(Out + "\\fox.txt"), FoxText);
    EXPECT_EQ(ReadFileBytes(Out + "\\b.bin"), PatternBytes(3000));
    EXPECT_EQ(State.HasDescriptor, 1);
}

// A deflated entry whose sizes are only in its descriptor (an archive
// written as a stream) is refused before any file is made for it.
TEST_F(WalkTest, StreamedDeflatedEntryIsRefused)
{
    ZipEntry streamed = DeflatedFox("s.txt");
    streamed.Flags = ENTRY_FLAG_DESCRIPTOR;
    streamed.Crc = streamed.CompressedSize = streamed.UncompressedSize = 0;
    streamed.Descriptor = true;
    EXPECT_EQ(ExtractEntries({streamed}), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], BadHeaderText);
    EXPECT_FALSE(Exists(Out + "\\s.txt"));
    EXPECT_EQ(State.FilesUnzipped, 0u);

    // Without the flag an empty deflated entry is an empty file.
    ZipEntry empty = DeflatedFox("e.txt");
    empty.Data.clear();
    empty.Crc = empty.CompressedSize = empty.UncompressedSize = 0;
    EXPECT_EQ(ExtractEntries({empty}), 0);
    EXPECT_TRUE(Exists(Out + "\\e.txt"));
}

// Refused before its file is created: an existing file of that name, which
// the overwrite flag allows to be replaced, stays as it was, and no new file
// is made.
TEST_F(WalkTest, UnsupportedMethod)
{
    State.OverwriteWithoutPrompt = 1;
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    const Bytes old = TextBytes("the file that was there");
    for (uint16_t method : {12, 9}) { // BZip2, Deflate64
        WriteFileBytes(Out + "\\m.bin", old);
        ZipEntry replacing = StoredEntry("m.bin", TextBytes("abc"));
        ZipEntry fresh = StoredEntry("n.bin", TextBytes("abc"));
        replacing.Method = fresh.Method = method;
        for (const ZipEntry &entry : {replacing, fresh}) {
            Boxes.Texts.clear();
            EXPECT_EQ(ExtractEntries({entry}), RECOVERY_ABORTED) << method;
            ASSERT_EQ(Boxes.Texts.size(), 1u) << method;
            EXPECT_EQ(Boxes.Texts[0], "Unsupported compression method");
            EXPECT_EQ(State.OutputHandle, 0);
        }
        EXPECT_EQ(ReadFileBytes(Out + "\\m.bin"), old) << method;
        EXPECT_FALSE(Exists(Out + "\\n.bin")) << method;
    }

    // Without data the method is never looked at.
    ZipEntry empty = StoredEntry("e.bin", {});
    empty.Method = 12;
    EXPECT_EQ(ExtractEntries({empty}), 0);
    EXPECT_TRUE(Exists(Out + "\\e.bin"));
}

TEST_F(WalkTest, BadCrcLeavesTheFileCompleteAndCounted)
{
    ZipEntry entry = StoredEntry("c.txt", TextBytes("checked"));
    uint32_t actual = entry.Crc;
    entry.Crc = 0x0BADC0DE;
    EXPECT_EQ(ExtractEntries({StoredEntry("first.txt", TextBytes("1")), entry}),
              RECOVERY_ABORTED);
    char expected[512];
    wsprintfA(expected,
              "ZIP damaged: file %s: Bad CRC %08lx (should be 0badc0de).  Possible cause: file "
              "transfer error.",
              (Out + "\\c.txt").c_str(), actual);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], expected);
    EXPECT_EQ(ReadFileText(Out + "\\c.txt"), "checked");
    EXPECT_EQ(State.FilesUnzipped, 2u);
    EXPECT_EQ(ReadFileText(Out + "\\first.txt"), "1");
}

TEST_F(WalkTest, EncryptedEntryWithoutPassword)
{
    ZipEntry secret = StoredEntry("s.txt", PatternBytes(40));
    secret.Flags = ENTRY_FLAG_ENCRYPTED;
    EXPECT_EQ(ExtractEntries({StoredEntry("plain.txt", TextBytes("p")), secret}),
              RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "No password specified");
    EXPECT_EQ(ReadFileText(Out + "\\plain.txt"), "p");
    EXPECT_FALSE(Exists(Out + "\\s.txt"));
    EXPECT_EQ(State.Encrypted, 1);
}

TEST_F(WalkTest, RefusedEncryptedEntryAsksNoPassword)
{
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    WriteFileBytes(Out + "\\s.txt", TextBytes("mine"));
    ZipEntry secret = StoredEntry("s.txt", PatternBytes(40));
    secret.Flags = ENTRY_FLAG_ENCRYPTED;
    Boxes.Answers = {IDNO};
    EXPECT_EQ(ExtractEntries({secret, StoredEntry("after.txt", TextBytes("a"))}), 0);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(ReadFileText(Out + "\\s.txt"), "mine");
    EXPECT_EQ(ReadFileText(Out + "\\after.txt"), "a");
}

TEST_F(WalkTest, OverwriteYesNoCancelAndASecondRun)
{
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("new a")));
    zip.Local(StoredEntry("b.txt", TextBytes("new b")));
    zip.Local(StoredEntry("c.txt", TextBytes("new c")));
    zip.CentralDirectory();
    zip.End();
    UseArchive(zip.Out);
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        WriteFileBytes(Out + "\\" + name, TextBytes("old"));

    Boxes.Answers = {IDYES, IDNO, IDCANCEL};
    EXPECT_EQ(Extract(), RECOVERY_CANCELLED);
    EXPECT_EQ(ReadFileText(Out + "\\a.txt"), "new a");
    EXPECT_EQ(ReadFileText(Out + "\\b.txt"), "old");
    EXPECT_EQ(ReadFileText(Out + "\\c.txt"), "old");
    ASSERT_EQ(Boxes.Texts.size(), 3u);
    EXPECT_EQ(Boxes.Texts[2], "File " + Out + "\\c.txt already exists.  Overwrite file?");

    // A second run asks again for every file.
    Boxes.Answers = {IDNO, IDNO, IDNO};
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Boxes.Texts.size(), 6u);

    // Without prompting nothing is asked and all are replaced.
    State.OverwriteWithoutPrompt = 1;
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Boxes.Texts.size(), 6u);
    EXPECT_EQ(ReadFileText(Out + "\\c.txt"), "new c");
}

// An unsafe entry ends the run before anything of it is created; what came
// before stays.
TEST_F(WalkTest, UnsafeEntryEndsTheRun)
{
    ZipEntry escape = StoredEntry("../escaped.txt", TextBytes("out"));
    EXPECT_EQ(ExtractEntries({StoredEntry("ok.txt", TextBytes("ok")), escape}),
              RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Zip contains a file name that leads outside the unzip folder: "
                              "../escaped.txt\nUnzip operation cancelled.");
    EXPECT_FALSE(Exists(Root + "escaped.txt"));
    EXPECT_EQ(ReadFileText(Out + "\\ok.txt"), "ok");

    Boxes.Texts.clear();
    EXPECT_EQ(ExtractEntries({FolderEntry("a/../../up/")}), RECOVERY_ABORTED);
    EXPECT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_FALSE(Exists(Root + "up"));
}

TEST_F(WalkTest, EmptyNameIsRefused)
{
    EXPECT_EQ(ExtractEntries({StoredEntry("", TextBytes("x"))}), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Zip contains a file name that leads outside the unzip folder: "
                              "\nUnzip operation cancelled.");
}

// A NUL inside a name ends it: "x/" followed by a NUL is a folder entry.
TEST_F(WalkTest, NulInsideANameEndsIt)
{
    ZipEntry folder = FolderEntry(std::string("x/\0yz", 5));
    ZipEntry file = StoredEntry(std::string("f.txt\0/", 7), TextBytes("f"));
    EXPECT_EQ(ExtractEntries({folder, file}), 0);
    EXPECT_TRUE(IsFolder(Out + "\\x"));
    EXPECT_EQ(ReadFileText(Out + "\\f.txt"), "f");
    EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(WalkTest, RecordThatIsNoSignature)
{
    ZipWriter zip;
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.Raw(TextBytes("junk"));
    UseArchive(zip.Out);
    EXPECT_EQ(Extract(), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], BadHeaderText);
}

// A spanned set of .ZIP volumes, all on disk 1: read from the first byte of
// the volume, the spanning signature and what the walk does not recognise
// passed over, and the walk ended at the first central header, so that the
// missing end record is never looked for.
TEST_F(WalkTest, SpannedSetEndsAtTheFirstCentralHeader)
{
    ZipWriter zip;
    zip.Raw({'P', 'K', 7, 8});
    zip.Local(StoredEntry("a.txt", TextBytes("alpha")));
    zip.Raw(TextBytes("left behind by a skip..."));  // whole steps of four bytes
    zip.Raw({'P', 'K', 7, 8});
    zip.Local(DeflatedFox("fox.txt"));
    zip.CentralDirectory();
    UseArchive(zip.Out);
    State.Spanned = 1;
    State.ExeVolumes = 0;
    // The test's drive carries no disk label: take the disk in it as disk 1.
    Boxes.Answers = {IDIGNORE};
    EXPECT_EQ(Extract(), 0);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "The disk in the drive appears to be\nmissing or has an incorrect "
                              "label.\nInsert disk number 1.");
    EXPECT_EQ(ReadFileText(Out + "\\a.txt"), "alpha");
    EXPECT_EQ(ReadFileBytes(Out + "\\fox.txt"), FoxText);
    EXPECT_EQ(State.CurrentDisk, 1);
}

// A refused entry with a size that a signed seek would take backward: the
// walk still moves on and ends.
TEST_F(WalkTest, HugeSkipNeverGoesBack)
{
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    WriteFileBytes(Out + "\\h.txt", TextBytes("keep"));
    ZipEntry huge = StoredEntry("h.txt", {});
    huge.CompressedSize = 0xFFFFFFE0;
    Boxes.Answers = {IDNO};
    EXPECT_EQ(ExtractEntries({huge}), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 2u);
    EXPECT_EQ(Boxes.Texts[1], ReadErrorText(Archive, READ_ERROR_SIGNATURE));
}

} // namespace
