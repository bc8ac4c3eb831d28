// Spanned sets: disk labels, volume paths, and the disk prompts as a user
// who changes disks meets them.
//
// Runs under Wine. Drive A: is a removable drive; a "disk" is a folder of
// the test session with the disk's label in its file .windows-label, put in
// the drive through Wine's mount manager (wine_drive.h), which is how a
// running program sees the disk change.
#include "support/guarded.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "core/config.h"
#include "core/disks.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "wine_drive.h"

namespace {

const char DRIVE = 'A';
const char DRIVE_NAME[] = "A:";
const char OWN_PATH[] = "A:\\SETUP.EXE";
const DWORD BOX_WAIT = 20000; // the longest wait for a prompt to appear
const char EXE_VOLUME[] = "EXE volume";
const char ZIP_VOLUME[] = "ZIP volume";

char MessageBlock[SIZE_MESSAGE_BUFFER];

void WriteFile(const std::string &path, const std::string &content)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

// A new disk: a folder of the session, seen from Unix and from Windows.
struct DiskFolder {
    std::string unix;
    std::string windows;
};

DiskFolder MakeDiskFolder()
{
    static volatile LONG made = 0;
    const char *session = getenv("OMBRIX_SESSION");
    DiskFolder folder;
    folder.unix = std::string(session ? session : "/tmp") + "/disk" +
                  std::to_string(InterlockedIncrement(&made));
    folder.windows = "Z:" + folder.unix;
    for (char &c : folder.windows)
        if (c == '/')
            c = '\\';
    CreateDirectoryA(folder.windows.c_str(), nullptr);
    return folder;
}

// Puts a disk with `label` (null: no label file) and both volume files in
// drive A:, in place of whatever disk was there.
void InsertDisk(const char *label, const std::string &exeVolume = EXE_VOLUME)
{
    DiskFolder disk = MakeDiskFolder();
    if (label != nullptr)
        WriteFile(disk.windows + "\\.windows-label", label);
    WriteFile(disk.windows + "\\SETUP.EXE", exeVolume);
    WriteFile(disk.windows + "\\SETUP.ZIP", ZIP_VOLUME);
    ASSERT_EQ(DefineWineDrive(DRIVE, disk.unix.c_str()), 0ul);
}

// Takes the disk out: the drive is empty.
void EmptyDrive()
{
    ASSERT_EQ(DefineWineDrive(DRIVE, nullptr), 0ul);
}

// What the first bytes of the open ArchiveHandle are, or "" when closed.
std::string ReadOpenVolume()
{
    if (State.ArchiveHandle == 0)
        return "";
    char bytes[64] = {};
    UINT got = _lread(State.ArchiveHandle, bytes, sizeof bytes - 1);
    return got == HFILE_ERROR ? "" : std::string(bytes, got);
}

void CloseVolume()
{
    if (State.ArchiveHandle != 0)
        _lclose(State.ArchiveHandle);
    State.ArchiveHandle = 0;
}

// Calls SwitchToDisk under a recovery point: 0, or the code of a return.
int SwitchUnderRecoveryPoint(WORD wanted, int exeVolumes)
{
    int result = 0;
    int code = RunUnderRecoveryPoint([&] { result = SwitchToDisk(wanted, exeVolumes); });
    return code != 0 ? code : result;
}

// One prompt as the user meets it: the text it should show, the label of
// the disk the user then puts in the drive (null: the disk stays; see
// NO_LABEL), and the button pressed.
struct Answer {
    const char *text;
    const char *newLabel;
    int button;
    const std::string *exeVolume = nullptr; // the new disk's .EXE volume; null: EXE_VOLUME
};

// A disk whose label is not even a label file.
const char NO_LABEL[] = "";

// A user at the screen: a thread that waits for each message box of the
// test's thread, reads it, changes the disk when told, and presses a button.
// Boxes beyond the script are pressed away with IDABORT and counted.
class User {
public:
    explicit User(std::vector<Answer> script)
        : script_(std::move(script)), owner_(GetCurrentThreadId())
    {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~User() { Finish(); }
    // Stops the user: waits for the thread to end. What it saw stays.
    void Finish()
    {
        if (thread_ == nullptr)
            return;
        stop_ = 1;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    std::vector<std::string> seen;   // texts of the boxes, in order
    std::vector<HFILE> openAtPrompt; // ArchiveHandle while each box was up
    int unexpected = 0;

private:
    static DWORD WINAPI Run(void *self)
    {
        static_cast<User *>(self)->AnswerBoxes();
        return 0;
    }
    static BOOL CALLBACK FindBox(HWND window, LPARAM found)
    {
        char kind[16];
        GetClassNameA(window, kind, sizeof kind);
        if (strcmp(kind, "#32770") == 0 && IsWindowVisible(window)) {
            *reinterpret_cast<HWND *>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    // The message of a box is its longest static text; the icon has none.
    static BOOL CALLBACK LongestText(HWND child, LPARAM text)
    {
        char kind[16], line[SIZE_MESSAGE_BUFFER];
        GetClassNameA(child, kind, sizeof kind);
        GetWindowTextA(child, line, sizeof line);
        auto *longest = reinterpret_cast<std::string *>(text);
        if (_stricmp(kind, "Static") == 0 && strlen(line) > longest->size())
            *longest = line;
        return TRUE;
    }
    HWND WaitForBox()
    {
        for (DWORD waited = 0; waited < BOX_WAIT && !stop_; waited += 50) {
            HWND box = nullptr;
            EnumThreadWindows(owner_, FindBox, reinterpret_cast<LPARAM>(&box));
            if (box != nullptr)
                return box;
            Sleep(50);
        }
        return nullptr;
    }
    void Press(HWND box, int button)
    {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        while (IsWindow(box) && !stop_) // until the box has gone
            Sleep(20);
    }
    void AnswerBoxes()
    {
        for (const Answer &step : script_) {
            HWND box = WaitForBox();
            if (box == nullptr)
                return;
            std::string text;
            EnumChildWindows(box, LongestText, reinterpret_cast<LPARAM>(&text));
            seen.push_back(text);
            openAtPrompt.push_back(State.ArchiveHandle);
            if (step.newLabel != nullptr)
                InsertDisk(step.newLabel == NO_LABEL ? nullptr : step.newLabel,
                           step.exeVolume ? *step.exeVolume : std::string(EXE_VOLUME));
            Press(box, step.button);
        }
        while (!stop_) {
            HWND box = WaitForBox();
            if (box == nullptr)
                return;
            unexpected++;
            Press(box, IDABORT);
        }
    }

    std::vector<Answer> script_;
    DWORD owner_;
    HANDLE thread_;
    volatile LONG stop_ = 0;
};

class SpannedDisks : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // What set-up makes before the message table can be unpacked.
        State.MessageBuffer = MessageBlock;
        State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
        State.InputBuffer = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
        State.OutputChunk = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
        FillCrcByteTable();
        LoadMessageTable();
    }
    void SetUp() override { lstrcpyA(State.OwnPath, OWN_PATH); }
    void TearDown() override
    {
        CloseVolume();
        State.CurrentDisk = 1;
    }
};

// The label cases differ only in the label text.
TEST_F(SpannedDisks, ReadDiskNumberReadsTheLabelFormat)
{
    struct LabelCase {
        const char *label; // NO_LABEL: a disk without a label file; null: no disk
        WORD number;
    };
    const LabelCase cases[] = {
        {"PKBACK# 001", 1},
        {"PKBACK#.2", 2},
        {"PKBACK#XY 7", 7},
        {"PKBACK# 12X", 12},
        {"PKBACK# 12 9", 12},
        {"PKBACK#3", DISK_NO_LABEL},
        {"PKBACK# X", 0},
        {"pkback# 001", DISK_NO_LABEL},
        {"BACKUP 001", DISK_NO_LABEL},
        {"PKBACK 001", DISK_NO_LABEL},  // the prefix's last character missing
        {"PKBACK$ 001", DISK_NO_LABEL}, // another character in its place
        {"PKBACK# 65537", 1},
        {"PKBACK# 65535", DISK_NO_LABEL},
        {NO_LABEL, DISK_NO_LABEL},
        {nullptr, DISK_NO_LABEL},
    };
    for (const LabelCase &one : cases) {
        if (one.label == nullptr)
            EmptyDrive();
        else
            InsertDisk(one.label == NO_LABEL ? nullptr : one.label);
        EXPECT_EQ(ReadDiskNumber(DRIVE_NAME), one.number)
            << "label \"" << (one.label ? one.label : "(empty drive)") << "\"";
    }
}

TEST(VolumePath, ReplacesFromTheLastDot)
{
    struct PathCase {
        std::string ownPath;
        int exeVolumes;
        const char *volumePath; // null: does not fit
    };
    // A path of 256 characters without a '.': with ".EXE" exactly the limit.
    const std::string longest = "A:\\" + std::string(SIZE_MAX_PATH - 7, 'N');
    const std::string longestExe = longest + ".EXE";
    const PathCase cases[] = {
        {"A:\\SETUP.EXE", 1, "A:\\SETUP.EXE"},
        {"A:\\SETUP.EXE", 0, "A:\\SETUP.ZIP"},
        {"A:\\setup.exe", 0, "A:\\setup.ZIP"},
        {"A:\\PACK.1.EXE", 1, "A:\\PACK.1.EXE"},
        {"A:\\NEW.DIR\\SETUP", 1, "A:\\NEW.EXE"},
        {"A:\\SETUP", 1, "A:\\SETUP.EXE"},
        {"A:\\SETUP", 0, "A:\\SETUP.ZIP"},
        {longest, 1, longestExe.c_str()},
        {longest + "N", 1, nullptr},
    };
    for (const PathCase &one : cases) {
        char built[SIZE_PATH_BUFFER];
        int failed = BuildVolumePath(one.ownPath.c_str(), one.exeVolumes, built);
        if (one.volumePath == nullptr) {
            EXPECT_EQ(failed, 1) << one.ownPath;
        } else {
            EXPECT_EQ(failed, 0) << one.ownPath;
            EXPECT_STREQ(built, one.volumePath);
        }
    }
}

const char INSERT_DISK_2[] = "Please insert disk 2 in drive A:.";
const char INSERT_LAST[] = "Please insert last disk of set in drive A:.";
const char WRONG_LABEL_2[] = "The disk in the drive appears to be\nmissing or has an "
                             "incorrect label.\nInsert disk number 2.";

// A user changing disks at SwitchToDisk's prompts. The scenarios differ only
// in the disk first in the drive, the disk wanted and the user's answers.
struct Scenario {
    const char *name;
    const char *firstLabel; // NO_LABEL: no label file; null: no disk at all
    WORD wanted;
    int exeVolumes;
    std::vector<Answer> answers;
    int code;           // SwitchToDisk's 0, or the recovery code
    WORD currentDisk;   // CurrentDisk afterwards
    const char *volume; // first bytes of the open volume; null: none open
};

class SwitchToDiskScenarios : public SpannedDisks,
                              public testing::WithParamInterface<Scenario> {};

TEST_P(SwitchToDiskScenarios, UserChangesDisks)
{
    const Scenario &scenario = GetParam();
    if (scenario.firstLabel == nullptr)
        EmptyDrive();
    else
        InsertDisk(scenario.firstLabel == NO_LABEL ? nullptr : scenario.firstLabel);

    // An earlier volume, held open so that nobody else may open it.
    DiskFolder elsewhere = MakeDiskFolder();
    std::string earlier = elsewhere.windows + "\\EARLIER.ZIP";
    WriteFile(earlier, "earlier");
    State.ArchiveHandle = _lopen(earlier.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(State.ArchiveHandle, HFILE_ERROR);

    User user(scenario.answers);
    int code = SwitchUnderRecoveryPoint(scenario.wanted, scenario.exeVolumes);
    user.Finish();
    EXPECT_EQ(code, scenario.code);
    EXPECT_EQ(State.CurrentDisk, scenario.currentDisk);
    EXPECT_EQ(user.unexpected, 0);
    ASSERT_EQ(user.seen.size(), scenario.answers.size());
    for (size_t i = 0; i < user.seen.size(); i++) {
        EXPECT_EQ(user.seen[i], scenario.answers[i].text) << "prompt " << i;
        EXPECT_EQ(user.openAtPrompt[i], 0) << "a volume stayed open during prompt " << i;
    }
    if (scenario.volume == nullptr)
        EXPECT_EQ(State.ArchiveHandle, 0);
    else
        EXPECT_EQ(ReadOpenVolume(), scenario.volume);

    // The earlier volume was closed: it opens exclusively again.
    HFILE again = _lopen(earlier.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    EXPECT_NE(again, HFILE_ERROR);
    if (again != HFILE_ERROR)
        _lclose(again);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, SwitchToDiskScenarios,
    testing::Values(
        Scenario{"WantedDiskAtOnceNoPrompt", "PKBACK# 002", 2, 1, {}, 0, 2, EXE_VOLUME},
        Scenario{"ZipVolumeOfTheWantedDisk", "PKBACK# 002", 2, 0, {}, 0, 2, ZIP_VOLUME},
        Scenario{"OtherDiskThenOkReadsAgain", "PKBACK# 003", 2, 1,
                 {{INSERT_DISK_2, nullptr, IDOK}, {INSERT_DISK_2, "PKBACK# 002", IDOK}},
                 0, 2, EXE_VOLUME},
        Scenario{"OtherDiskCancelAborts", "PKBACK# 003", 2, 0,
                 {{INSERT_DISK_2, nullptr, IDCANCEL}}, RECOVERY_ABORTED, 3, nullptr},
        Scenario{"DiskZeroIsAnOtherDisk", "PKBACK# X", 2, 0,
                 {{INSERT_DISK_2, "PKBACK#.2", IDOK}}, 0, 2, ZIP_VOLUME},
        Scenario{"EmptyDriveRetryReadsAgain", nullptr, 2, 1,
                 {{WRONG_LABEL_2, nullptr, IDRETRY}, {WRONG_LABEL_2, "PKBACK# 2", IDRETRY}},
                 0, 2, EXE_VOLUME},
        Scenario{"NoLabelIgnoreTakesTheDisk", NO_LABEL, 2, 0,
                 {{WRONG_LABEL_2, nullptr, IDIGNORE}}, 0, 2, ZIP_VOLUME},
        Scenario{"LowerCaseLabelIgnoreTakesTheDisk", "pkback# 003", 2, 1,
                 {{WRONG_LABEL_2, nullptr, IDIGNORE}}, 0, 2, EXE_VOLUME},
        Scenario{"NoSeparatorAbortAborts", "PKBACK#2", 2, 1,
                 {{WRONG_LABEL_2, nullptr, IDABORT}}, RECOVERY_ABORTED, 1, nullptr},
        Scenario{"UnlabelledDiskAfterOkAsksForALabel", "PKBACK# 003", 2, 1,
                 {{INSERT_DISK_2, NO_LABEL, IDOK}, {WRONG_LABEL_2, "PKBACK# 002", IDRETRY}},
                 0, 2, EXE_VOLUME},
        Scenario{"LastDiskOfTheSet", "PKBACK# 002", DISK_LAST, 0,
                 {{INSERT_LAST, "PKBACK# 0", IDOK}}, 0, DISK_LAST, ZIP_VOLUME}),
    [](const testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

// The volume file is not on the disk: the set-up text, then back to the
// recovery point with nothing open.
TEST_F(SpannedDisks, MissingVolumeFileIsHeaderCorrupt)
{
    InsertDisk("PKBACK# 001");
    lstrcpyA(State.OwnPath, "A:\\ABSENT.EXE");
    User user({{TEXT_HEADER_CORRUPT, nullptr, IDOK}});
    int code = SwitchUnderRecoveryPoint(1, 0);
    user.Finish();
    EXPECT_EQ(code, RECOVERY_ABORTED);
    EXPECT_EQ(user.unexpected, 0);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0], TEXT_HEADER_CORRUPT);
    EXPECT_EQ(State.ArchiveHandle, 0);
    EXPECT_EQ(State.CurrentDisk, 1);
}

// Set-up of a spanned set started from another disk: disk 1 is asked for (no
// owner yet), the header strings come from its .EXE volume, and the end
// record is not looked for, wherever the builder said it is.
TEST_F(SpannedDisks, SetUpTakesHeaderStringsFromDisk1)
{
    static char caption[SIZE_CAPTION_BLOCK], info[SIZE_INFO_BLOCK];
    State.CustomCaption = caption;
    State.InfoText = info;
    const std::string strings("C:\\out\0res\0\0cap\0info", 20);
    const std::string volume = "MZ--" + strings; // the strings at offset 4
    InsertDisk("PKBACK# 002");
    ConfigBlock.StubCrc = 0;
    ConfigBlock.HeaderStringsOffset = 4;
    ConfigBlock.ArchiveStart = (DWORD)volume.size();
    ConfigBlock.EndRecordOffset = 12345; // beyond the file: would be damaged
    ConfigBlock.OptionFlags = OPT_SPANNED | OPT_CUSTOM_CAPTION;
    State.MainDialogWindow = NULL;

    // The user puts disk 1, whose .EXE volume holds the strings, in at the
    // first prompt; the second request finds it in the drive.
    User user({{"Please insert disk 1 in drive A:.", "PKBACK# 001", IDOK, &volume}});
    RecoveryContext point;
    RecoveryContext *volatile saved = State.RecoveryPoint;
    volatile int code = ARM_RECOVERY_POINT(point);
    if (code == 0)
        PrepareArchive();
    State.RecoveryPoint = saved;
    user.Finish();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(user.unexpected, 0);
    EXPECT_EQ(user.seen, std::vector<std::string>{"Please insert disk 1 in drive A:."});
    EXPECT_EQ(State.Spanned, 1);
    EXPECT_EQ(State.ExeVolumes, 0);
    EXPECT_EQ(State.CurrentDisk, 1);
    EXPECT_STREQ(State.DestinationFolder, "C:\\out");
    EXPECT_STREQ(State.CustomCaption, "cap");
    EXPECT_STREQ(State.InfoText, "info");
    ReleaseIoResources();
    ConfigBlock.OptionFlags = 0;
    ConfigBlock.EndRecordOffset = 0;
}

// A program on a network share has the drive "\:", which has no label:
// only Ignore goes on.
TEST_F(SpannedDisks, NetworkShareHasNoLabel)
{
    EXPECT_EQ(ReadDiskNumber("\\:"), DISK_NO_LABEL);
}

} // namespace
