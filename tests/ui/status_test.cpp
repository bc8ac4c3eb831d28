// The status text, the status line and the pump of a run.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "ui/ui.h"
#include "ui_support.h"

namespace {

struct StatusCase {
    const char *displayName;
    const char *text;
};

const StatusCase STATUS_CASES[] = {
    {"", "Unzipping "},
    {"C:\\out\\docs\\read.me", "Unzipping read.me"},
    {"docs/img/a.png", "Unzipping a.png"},
    {"plain.txt", "Unzipping plain.txt"},
    {"C:\\out\\folder\\", "Unzipping "},
};

TEST(StatusText, NamesTheFilePart)
{
    for (const StatusCase &c : STATUS_CASES) {
        lstrcpyA(State.DisplayName, c.displayName);
        char text[SIZE_STATUS_TEXT];
        FormatStatusText(text);
        EXPECT_STREQ(text, c.text) << "name: " << c.displayName;
    }
}

TEST(StatusText, LongestNameIsWhole)
{
    std::string name(200, 'n');
    lstrcpyA(State.DisplayName, ("C:\\out\\" + name).c_str());
    char text[SIZE_STATUS_TEXT];
    FormatStatusText(text);
    EXPECT_EQ(std::string(text), "Unzipping " + name);
    EXPECT_EQ(lstrlenA(text), 210);
}

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUiState();
        lstrcpyA(State.OwnPath, "C:\\files\\pump.exe");
        Dialog = CreateMainDialog();
        ASSERT_NE(Dialog, nullptr);
        PumpMessages();
    }
    void TearDown() override { DestroyMainDialog(Dialog); }
    HWND Dialog = NULL;
};

TEST_F(PumpTest, StatusLineShowsTheFileUnlessTheMeterStandsThere)
{
    lstrcpyA(State.DisplayName, "C:\\out\\a.txt");
    ShowStatusText();
    char text[SIZE_STATUS_TEXT];
    GetDlgItemTextA(Dialog, CTL_STATUS, text, sizeof text);
    EXPECT_STREQ(text, "Unzipping a.txt");
    State.MeterVisible = 1;
    lstrcpyA(State.DisplayName, "C:\\out\\b.txt");
    ShowStatusText();
    GetDlgItemTextA(Dialog, CTL_STATUS, text, sizeof text);
    EXPECT_STREQ(text, "Unzipping a.txt");
}

TEST_F(PumpTest, EmptyQueueAnswersNo)
{
    EXPECT_EQ(PollForAbort(), 0);
}

TEST_F(PumpTest, CharWithoutTransitionBitIsDropped)
{
    BoxAnswerer answerer(IDYES);
    PostMessageA(GetDlgItem(Dialog, CTL_FOLDER), WM_CHAR, 'x', 1);
    EXPECT_EQ(PollForAbort(), 0);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, NULL, 0, 0, PM_NOREMOVE));
    Sleep(200);
    EXPECT_TRUE(answerer.Texts().empty());
}

struct InputCase {
    UINT message;
    int control;    // 0: the dialog itself
    LPARAM lParam;
};

const InputCase ASKING_INPUT[] = {
    {WM_LBUTTONDOWN, CTL_UNZIP, 0},
    {WM_LBUTTONDBLCLK, CTL_METER, 0},
    {WM_LBUTTONDOWN, 0, 0},
    {WM_NCLBUTTONDOWN, 0, 0},
    {WM_NCLBUTTONDBLCLK, 0, 0},
    {WM_KEYDOWN, CTL_FOLDER, 1},
    {WM_VKEYTOITEM, 0, 0},
    {WM_CHAR, CTL_FOLDER, (LPARAM)0x80000001},
};

TEST_F(PumpTest, InputAimedAtTheDialogAsksTheQuestion)
{
    for (int answer : {IDYES, IDNO}) {
        BoxAnswerer answerer(answer);
        for (const InputCase &c : ASKING_INPUT) {
            SCOPED_TRACE(testing::Message() << "message " << c.message << " answer " << answer);
            HWND target = c.control == 0 ? Dialog : GetDlgItem(Dialog, c.control);
            PostMessageA(target, c.message, 0, c.lParam);
            EXPECT_EQ(PollForAbort(), answer == IDYES ? 1 : 0);
        }
        std::vector<std::string> texts = answerer.Texts();
        ASSERT_EQ(texts.size(), sizeof ASKING_INPUT / sizeof ASKING_INPUT[0]);
        EXPECT_EQ(texts[0], "Abort unzip operation?");
    }
}

TEST_F(PumpTest, InputForOtherWindowsAndOtherMessagesGoOn)
{
    BoxAnswerer answerer(IDYES);
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, NULL, NULL,
                                 GetModuleHandleA(NULL), NULL);
    PostMessageA(other, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(other, WM_KEYDOWN, 'A', 1);
    PostMessageA(Dialog, WM_RBUTTONDOWN, 0, 0);
    PostMessageA(GetDlgItem(Dialog, CTL_FOLDER), WM_KEYUP, 'A', (LPARAM)0xC0000001);
    PostMessageA(Dialog, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(PollForAbort(), 0);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, NULL, 0, 0, PM_NOREMOVE));
    Sleep(200);
    EXPECT_TRUE(answerer.Texts().empty());
    DestroyWindow(other);
}

// The pass ends with the question. (What waits behind it is the question
// box's own modal loop's to dispatch: clicks on the disabled dialog go
// nowhere there.)
TEST_F(PumpTest, SeveralClicksGiveOneQuestionPerPass)
{
    BoxAnswerer answerer(IDNO);
    PostMessageA(Dialog, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(Dialog, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(Dialog, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(PollForAbort(), 0);
    EXPECT_EQ(answerer.Texts().size(), 1u);
}

TEST_F(PumpTest, MouseMovementSetsTheWaitCursor)
{
    SetCursor(State.ArrowCursor);
    PostMessageA(Dialog, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(PollForAbort(), 0);
    EXPECT_EQ(GetCursor(), State.WaitCursor);
    EXPECT_EQ(SelectCursor(State.ArrowCursor), State.WaitCursor);
    EXPECT_EQ(GetCursor(), State.ArrowCursor);
}

} // namespace
