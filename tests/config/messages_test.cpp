// The message table as the program loads it: every text, the template
// behind them, the code-page conversion and the guard bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_watcher.h"
#include "codec/codec.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "packed_data.h"
#include "setup_fixture.h"

namespace {

struct ExpectedText {
    DWORD index;
    const char *text;
};

const ExpectedText EXPECTED_TEXTS[] = {
    {MSG_INCOMPLETE,
     "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {MSG_INSERT_DISK,
     "Please insert disk %d in drive %s."},
    {MSG_INSERT_LAST_DISK,
     "Please insert last disk of set in drive %s."},
    {MSG_WRONG_LABEL,
     "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d."},
    {MSG_NO_PASSWORD,
     "No password specified"},
    {MSG_BAD_PASSWORD,
     "Incorrect password specified"},
    {MSG_NOAUTO,
     "NOAUTO"},
    {MSG_SETUP,
     "Setup"},
    {MSG_AUTO,
     "AUTO"},
    {MSG_OLD_WINDOWS,
     "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"},
    {MSG_ABORT_QUESTION,
     "Abort unzip operation?"},
    {MSG_UNZIP_ABORTED,
     "Unzip Aborted"},
    {MSG_OVERWRITE_QUESTION,
     "File %s already exists.  Overwrite file?"},
    {MSG_NO_FOLDER,
     "No folder specified."},
    {MSG_FILES_UNZIPPED,
     "%d file(s) unzipped successfully"},
    {MSG_INTRO,
     "To unzip all files in %s to the specified folder press the Unzip button."},
    {MSG_CREATE_ERROR,
     "Can't create output file: %s"},
    {MSG_BAD_METHOD,
     "Unsupported compression method"},
    {MSG_BAD_CRC,
     "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error."},
    {MSG_BAD_HEADER,
     "Invalid ZIP header.  Possible cause: file transfer error."},
    {MSG_FOLDER_ERROR,
     "Could not create \"%s\" - unzip operation cancelled."},
    {MSG_UNZIPPING,
     "Unzipping %s"},
    {MSG_WRITE_ERROR,
     "Error writing to %s.  Possible cause: disk full."},
    {MSG_READ_ERROR,
     "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {MSG_IO_ERROR,
     "I/O error on file.  Possible cause: file transfer error."},
    {MSG_HELP,
     "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder specified in the \"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also unzip this file with a standard zip utility like Ombrix or PKUNZIP."},
    {MSG_DAMAGED,
     "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try downloading again."},
    {MSG_BAD_DRIVE,
     "Drive %s is not a valid drive, unzip operation cancelled."},
    {MSG_BROWSE_TITLE,
     "Unzip to Folder:"},
    {MSG_TEMP,
     "TEMP"},
    {MSG_NAME_TOO_LONG,
     "Zip contains filenames longer than are allowed by\nWindows. Ombrix Self-Extractor cannot process this\nZip file."},
    {MSG_THIS_FILE,
     "this self-extractor file"},
};

const BYTE GUARD_FIRST = 0xDE, GUARD_SECOND = 0xAD;
const DWORD GUARD_AT = SIZE_MESSAGE_BLOCK - 2;

TEST(MessageTable, EveryListedTextIsExact)
{
    LoadMessageTable();
    ASSERT_NE(State.LoadedMessages, nullptr);
    for (const ExpectedText &expected : EXPECTED_TEXTS)
        EXPECT_STREQ(LookUpMessage(expected.index), expected.text) << "index " << expected.index;
    for (DWORD index : {DWORD(MSG_NO_ARCHIVER), DWORD(MSG_ABOUT)}) {
        std::string text = LookUpMessage(index);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('%'), std::string::npos);
    }
}

TEST(MessageTable, LookUpGivesEntriesWhereTheyLie)
{
    LoadMessageTable();
    const char *base = (const char *)State.LoadedMessages;
    EXPECT_EQ(LookUpMessage(MSG_INCOMPLETE), base);
    EXPECT_EQ(LookUpMessage(MSG_MAIN_DIALOG), base + SIZE_MESSAGE_TEXT);
    EXPECT_EQ(MessageOffsets[MSG_MAIN_DIALOG], DWORD(SIZE_MESSAGE_TEXT));
    EXPECT_EQ(State.LoadedMessages[GUARD_AT], GUARD_FIRST);
    EXPECT_EQ(State.LoadedMessages[GUARD_AT + 1], GUARD_SECOND);
    EXPECT_EQ(State.InputCursor, nullptr);
    EXPECT_EQ(State.MemoryTarget, 0);

    // The template: style, 12 items, and its edit control's atom 0x81,
    // untouched by the code-page conversion of the texts in front of it.
    const BYTE *dialog = (const BYTE *)LookUpMessage(MSG_MAIN_DIALOG);
    EXPECT_EQ(*(const DWORD *)dialog, 0x90C800C4u);
    EXPECT_EQ(*(const WORD *)(dialog + 8), 12);
    std::string bytes((const char *)dialog, SIZE_MESSAGE_TABLE - SIZE_MESSAGE_TEXT);
    EXPECT_NE(bytes.find(std::string("\xFF\xFF\x81\x00", 4)), std::string::npos);

    // The 1024 bytes copied for the dialog end in zeros behind the template.
    const DWORD templateLength = SIZE_MESSAGE_TABLE - SIZE_MESSAGE_TEXT;
    ASSERT_LT(templateLength, DWORD(SIZE_DIALOG_BLOCK));
    for (DWORD i = templateLength; i < SIZE_DIALOG_BLOCK; i++)
        ASSERT_EQ(dialog[i], 0) << i;
}

// A stored (uncompressed) Deflate stream of `data` in blocks of at most
// 65535 bytes: the test's own packed tables.
std::vector<BYTE> StoredStream(const std::vector<BYTE> &data)
{
    const size_t most = 0xFFFF;
    std::vector<BYTE> out;
    size_t at = 0;
    do {
        size_t length = std::min(most, data.size() - at);
        bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(length & 0xFF);
        out.push_back(length >> 8);
        out.push_back(~length & 0xFF);
        out.push_back((~length >> 8) & 0xFF);
        out.insert(out.end(), data.begin() + at, data.begin() + at + length);
        at += length;
    } while (at < data.size());
    return out;
}

TEST(MessageTable, TextsAreConvertedFromOemAndTheTemplateIsNot)
{
    ASSERT_EQ(GetOEMCP(), 437u);
    ASSERT_EQ(GetACP(), 1252u);
    // Text "A\x81B" and its NUL, then a template holding the byte 0x81.
    std::vector<BYTE> table = {'A', 0x81, 'B', 0, 0xFF, 0xFF, 0x81, 0x00};
    std::vector<BYTE> packed = StoredStream(table);
    LoadPackedMessageTable(packed.data(), packed.size(), 4);
    EXPECT_EQ(State.LoadedMessages[0], 'A');
    EXPECT_EQ(State.LoadedMessages[1], 0xFC); // u with diaeresis in both pages
    EXPECT_EQ(State.LoadedMessages[2], 'B');
    EXPECT_EQ(State.LoadedMessages[6], 0x81);
    EXPECT_EQ(State.LoadedMessages[8], 0);
    LoadMessageTable(); // the program's own again, for the tests that follow
}

TEST(MessageTable, StreamThatOverrunsTheBlockFails)
{
    BoxWatcher watcher;
    struct Case {
        size_t length;
        BYTE fill;
        bool fails;
    };
    const Case CASES[] = {
        {SIZE_MESSAGE_BLOCK - 2, 0x55, false}, // reaches just up to the guard bytes
        {SIZE_MESSAGE_BLOCK - 1, 0x55, true},  // overwrites the first
        {6000, 0x55, true},
        {SIZE_MESSAGE_BLOCK, 0xDE, true},      // the first guard byte's own value
    };
    for (const Case &c : CASES) {
        std::vector<BYTE> packed = StoredStream(std::vector<BYTE>(c.length, c.fill));
        SetupOutcome outcome = RunGuarded([&] { LoadPackedMessageTable(packed.data(), packed.size(), 0); });
        EXPECT_EQ(outcome.failed, c.fails) << c.length;
        std::vector<SeenBox> boxes = watcher.Take();
        if (c.fails) {
            ASSERT_EQ(boxes.size(), 1u) << c.length;
            EXPECT_EQ(boxes[0].text, TEXT_HEADER_CORRUPT);
            EXPECT_EQ(boxes[0].caption, TEXT_PRODUCT_TITLE);
            EXPECT_TRUE(boxes[0].errorIcon);
            EXPECT_FALSE(boxes[0].owned);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    LoadMessageTable();
}

// The program's own decoder gives the password dialog's template that the
// packer made (the host test reads that one field by field).
TEST(PasswordDialog, InflatesToTheStoredTemplate)
{
    std::string expected = ReadBuildFile("generated/password_dialog.bin");
    ASSERT_EQ(expected.size(), size_t(SIZE_PASSWORD_TEMPLATE));
    std::vector<BYTE> block(600, 0xEE);
    State.InputCursor = (BYTE *)PackedPasswordDialog;
    State.InputLeft = SIZE_PACKED_PASSWORD_DIALOG;
    State.OutputCursor = block.data();
    State.OutputLimit = block.data() + block.size();
    State.MemoryTarget = 1;
    ExpandStream();
    State.MemoryTarget = 0;
    State.InputCursor = nullptr;
    EXPECT_EQ(std::string((const char *)block.data(), expected.size()), expected);
    EXPECT_EQ(block[SIZE_PASSWORD_TEMPLATE], 0xEE);
}

} // namespace
