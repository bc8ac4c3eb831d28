// The main dialog, made from its template by the test: what it shows when it
// opens, its commands, and the timer that may show the meter.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/messages.h"
#include "core/state.h"
#include "ui/ui.h"
#include "ui_support.h"

namespace {

std::string TextOf(HWND window)
{
    char text[512];
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUiState();
        ConfigBlock.OptionFlags = 0;
        ConfigBlock.EndRecordOffset = 0;
        ConfigBlock.TotalUncompressedSize = 0;
        lstrcpyA(State.OwnPath, "C:\\files\\setup.exe");
        lstrcpyA(State.DestinationFolder, "C:\\out");
    }
    void TearDown() override { DestroyMainDialog(Dialog); }
    void Open()
    {
        Dialog = CreateMainDialog();
        ASSERT_NE(Dialog, nullptr);
    }
    std::string Item(int control) { return TextOf(GetDlgItem(Dialog, control)); }
    HWND Dialog = NULL;
};

// The template that the program stores, item by item as the test builds it.
TEST(StoredDialog, MatchesTheLayout)
{
    LoadMessagesOnce();
    std::vector<WORD> expected = BuildMainDialogTemplate();
    const BYTE *stored = (const BYTE *)LookUpMessage(MSG_MAIN_DIALOG);
    std::vector<WORD> actual(expected.size());
    CopyMemory(actual.data(), stored, expected.size() * sizeof(WORD));
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(actual[i], expected[i]) << "word " << i;
}

const char INTRO_FRONT[] = "To unzip all files in ";
const char INTRO_BACK[] = " to the specified folder press the Unzip button.";

TEST_F(DialogTest, IntroNamesShortFilesAndCaptionAlwaysDoes)
{
    const std::string name24 = std::string(20, 'a') + ".exe";
    const std::string name25 = std::string(21, 'b') + ".exe";
    struct {
        std::string name;
        std::string introName;
    } cases[] = {{name24, name24}, {name25, "this self-extractor file"}};
    for (const auto &c : cases) {
        lstrcpyA(State.OwnPath, ("C:\\files\\" + c.name).c_str());
        Open();
        EXPECT_EQ(Item(CTL_INTRO), INTRO_FRONT + c.introName + INTRO_BACK);
        EXPECT_EQ(TextOf(Dialog), "Ombrix Self-Extractor - " + c.name);
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
}

TEST_F(DialogTest, DialogCaptionOptionTakesTheCustomCaptionOrSetup)
{
    ConfigBlock.OptionFlags = OPT_DIALOG_CAPTION;
    Open();
    EXPECT_EQ(TextOf(Dialog), "Setup");
    DestroyMainDialog(Dialog);
    lstrcpyA(State.CustomCaption, "Acme Installer");
    Open();
    EXPECT_EQ(TextOf(Dialog), "Acme Installer");
}

TEST_F(DialogTest, OpensCentredWithTheMeterHidden)
{
    State.OverwriteWithoutPrompt = 1;
    Open();
    RECT frame;
    GetWindowRect(Dialog, &frame);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Dialog, CTL_METER)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(Dialog, CTL_STATUS)));
    EXPECT_EQ(SendDlgItemMessageA(Dialog, CTL_OVERWRITE, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(Dialog, CTL_FOLDER, EM_GETLIMITTEXT, 0, 0), 260);
    EXPECT_EQ(Item(CTL_FOLDER), "C:\\out");
    EXPECT_EQ(Item(CTL_STATUS), "");
    EXPECT_EQ(State.MainDialogWindow, Dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, CTL_FOLDER));
}

TEST_F(DialogTest, HelvFontGoesToTheTextLinesOnly)
{
    LOGFONTA description = {};
    description.lfHeight = 14;
    lstrcpyA(description.lfFaceName, "Helv");
    State.HelvFont = CreateFontIndirectA(&description);
    for (int ready : {1, 0}) {
        State.HelvFontReady = ready;
        Open();
        auto fontOf = [this](int control) {
            return (HFONT)SendDlgItemMessageA(Dialog, control, WM_GETFONT, 0, 0);
        };
        EXPECT_EQ(fontOf(CTL_INTRO) == State.HelvFont, ready == 1);
        EXPECT_EQ(fontOf(CTL_STATUS) == State.HelvFont, ready == 1);
        for (int other : {CTL_FOLDER, CTL_FOLDER_LABEL, CTL_UNZIP, CTL_OVERWRITE})
            EXPECT_NE(fontOf(other), State.HelvFont) << "control " << other;
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
    DeleteObject(State.HelvFont);
    State.HelvFont = NULL;
}

TEST_F(DialogTest, BrowseNeedsTheShellAndTheVersion)
{
    FARPROC entry = (FARPROC)GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep");
    struct {
        int allowed;
        FARPROC browse, malloc, path;
        bool present;
    } cases[] = {
        {1, entry, entry, entry, true},
        {0, entry, entry, entry, false},
        {1, NULL, entry, entry, false},
        {1, entry, NULL, entry, false},
        {1, entry, entry, NULL, false},
    };
    for (const auto &c : cases) {
        State.BrowseAllowed = c.allowed;
        State.BrowseForFolderProc = c.browse;
        State.GetMallocProc = c.malloc;
        State.PathFromIdListProc = c.path;
        Open();
        EXPECT_EQ(GetDlgItem(Dialog, CTL_BROWSE) != NULL, c.present);
        // Without Browse the tab order runs from the folder straight on.
        if (!c.present) {
            EXPECT_EQ(GetNextDlgTabItem(Dialog, GetDlgItem(Dialog, CTL_FOLDER), FALSE),
                      GetDlgItem(Dialog, CTL_OVERWRITE));
            // A Browse command posted from outside calls none of the entries
            // (Sleep would wait, a null one would crash).
            EXPECT_EQ(MainDialogProc(Dialog, WM_COMMAND, CTL_BROWSE, 0), FALSE);
            EXPECT_EQ(Item(CTL_FOLDER), "C:\\out");
        }
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
}

TEST_F(DialogTest, FolderFieldShowsDotAsTheCurrentFolder)
{
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    struct {
        const char *folder;
        std::string shown;
    } cases[] = {{".", current}, {"relative\\x", "relative\\x"}, {"..", ".."}};
    for (const auto &c : cases) {
        lstrcpyA(State.DestinationFolder, c.folder);
        Open();
        EXPECT_EQ(Item(CTL_FOLDER), c.shown);
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
    State.DestinationFolder[0] = 0;
    char saved[MAX_PATH];
    bool hadTmp = GetEnvironmentVariableA("TMP", saved, sizeof saved) != 0;
    SetEnvironmentVariableA("TMP", "C:\\default\\");
    Open();
    EXPECT_EQ(Item(CTL_FOLDER), "C:\\default");
    SetEnvironmentVariableA("TMP", hadTmp ? saved : NULL);
}

TEST_F(DialogTest, EmptyFolderIsRefusedAndCloseBecomesDefault)
{
    Open();
    SetDlgItemTextA(Dialog, CTL_FOLDER, "");
    BoxAnswerer answerer(IDOK);
    EXPECT_EQ(MainDialogProc(Dialog, WM_COMMAND, CTL_UNZIP, 0), FALSE);
    ASSERT_EQ(answerer.Texts().size(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "No folder specified.");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Dialog, CTL_UNZIP)));
    EXPECT_EQ(LOWORD(SendMessageA(Dialog, DM_GETDEFID, 0, 0)), CTL_CLOSE);
    EXPECT_TRUE(IsWindowVisible(Dialog));
}

// The test program carries no archive: every run fails at its first read.
// Completed runs are tested end to end, with finished files.
TEST_F(DialogTest, FailedRunSaysAbortedAndEndsTheDialog)
{
    Open();
    SendDlgItemMessageA(Dialog, CTL_OVERWRITE, BM_SETCHECK, BST_CHECKED, 0);
    SetDlgItemTextA(Dialog, CTL_FOLDER, "C:\\typed");
    BoxAnswerer answerer(IDOK);
    EXPECT_EQ(MainDialogProc(Dialog, WM_COMMAND, CTL_UNZIP, 0), FALSE);
    EXPECT_EQ(answerer.Texts().size(), 1u); // the fatal message
    EXPECT_EQ(Item(CTL_STATUS), "Unzip Aborted");
    EXPECT_STREQ(State.DestinationFolder, "C:\\typed");
    EXPECT_EQ(State.OverwriteWithoutPrompt, 1);
    // The dialog is hidden already; the controls' own visibility remains.
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(Dialog, CTL_METER), GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(Dialog, CTL_STATUS), GWL_STYLE) & WS_VISIBLE);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(Dialog));
}

// Where the end record lies decides whether the meter shows from the start of
// a run; the box of the failing run shows what the run began with.
TEST_F(DialogTest, LargeArchivesShowTheMeterFromTheStart)
{
    struct {
        DWORD endRecordOffset;
        bool meterAtOnce;
    } cases[] = {
        {0x7FFFF, false}, // the timer decides
        {0x80000, true},
        {0x123456, true},
        {0, false},
        {0xFFFFFFFF, false}, // read as a signed value: below the limit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.endRecordOffset);
        ConfigBlock.EndRecordOffset = c.endRecordOffset;
        Open();
        BoxAnswerer answerer(IDOK);
        answerer.Probe(GetDlgItem(Dialog, CTL_METER));
        MainDialogProc(Dialog, WM_COMMAND, CTL_UNZIP, 0);
        ASSERT_EQ(answerer.ProbeVisible().size(), 1u);
        EXPECT_EQ(answerer.ProbeVisible()[0], c.meterAtOnce);
        EXPECT_EQ(State.MeterTimer, 0u); // stopped after the run
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
}

TEST_F(DialogTest, AutomaticModeUnzipsAsSoonAsTheLoopRuns)
{
    State.AutoMode = 1;
    BoxAnswerer answerer(IDOK);
    Open(); // pumps the posted Unzip
    PumpMessages();
    EXPECT_EQ(Item(CTL_STATUS), "Unzip Aborted");
    EXPECT_FALSE(IsWindowVisible(Dialog));
}

TEST_F(DialogTest, CommandsWithANotificationCodeDoNothing)
{
    Open();
    // The procedure's own answers (SendMessageA would give the dialog's
    // message result instead).
    EXPECT_EQ(MainDialogProc(Dialog, WM_COMMAND, MAKEWPARAM(CTL_CLOSE, 1), 0), FALSE);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(Dialog));
    EXPECT_EQ(MainDialogProc(Dialog, WM_COMMAND, CTL_CLOSE, 0), TRUE);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(Dialog));
}

TEST_F(DialogTest, AboutShowsItsBoxAndStays)
{
    Open();
    BoxAnswerer answerer(IDOK);
    SendMessageA(Dialog, WM_COMMAND, CTL_ABOUT, 0);
    ASSERT_EQ(answerer.Texts().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(Dialog));
}

struct TimerCase {
    int active;
    DWORD written;
    DWORD total;
    bool meter;
};

const TimerCase TIMER_CASES[] = {
    {1, 99, 300, true},
    {1, 100, 300, false}, // a third done: the status line stays
    {0, 0, 300, false},   // no run
    {1, 0, 0, false},     // tiny archives never show the meter
    {1, 0, 1, false},
    {1, 0, 2, false},
    {1, 0, 3, true},
};

TEST_F(DialogTest, TimerShowsTheMeterWhileLittleIsWritten)
{
    for (const TimerCase &c : TIMER_CASES) {
        SCOPED_TRACE(testing::Message() << "written " << c.written << " of " << c.total);
        Open();
        State.ExtractionActive = c.active;
        State.BytesWritten = c.written;
        ConfigBlock.TotalUncompressedSize = c.total;
        State.MeterTimer = SetTimer(Dialog, TIMER_SHOW_METER, 100000, NULL);
        SendMessageA(Dialog, WM_TIMER, TIMER_SHOW_METER + 1, 0); // another timer: ignored
        EXPECT_NE(State.MeterTimer, 0u);
        SendMessageA(Dialog, WM_TIMER, TIMER_SHOW_METER, 0);
        EXPECT_EQ(State.MeterTimer, 0u); // acts once
        EXPECT_EQ(IsWindowVisible(GetDlgItem(Dialog, CTL_METER)) != FALSE, c.meter);
        EXPECT_EQ(IsWindowVisible(GetDlgItem(Dialog, CTL_STATUS)) != FALSE, !c.meter);
        EXPECT_EQ(State.MeterVisible, c.meter ? 1 : 0);
        State.ExtractionActive = 0;
        State.MeterVisible = 0;
        DestroyMainDialog(Dialog);
        Dialog = NULL;
    }
}

} // namespace
