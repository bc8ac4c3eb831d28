// The password dialog: when it is shown, what its OK and Cancel do to
// EnteredPassword, the limit on the password's length, the font of its
// field, and its place on the screen.
//
// The dialog runs its own modal loop; a thread timer, whose messages that
// loop dispatches, plays the user's part one step per tick.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "test_support.h"
#include "ui/ui.h"

namespace {

using Step = std::function<void(HWND dialog)>;

std::vector<Step> Steps;
size_t NextStep;
int DialogsSeen;

BOOL CALLBACK FindPasswordDialog(HWND window, LPARAM found)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::string(title) == "Ombrix Self-Extractor - Password") {
        *(HWND *)found = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK PlayStep(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPasswordDialog, (LPARAM)&dialog);
    if (dialog == nullptr)
        return;
    if (NextStep == 0)
        DialogsSeen++;
    if (NextStep < Steps.size())
        Steps[NextStep++](dialog);
}

// Runs AskPassword with `steps` played on its dialog; answers its result.
int AskWithSteps(std::vector<Step> steps)
{
    Steps = std::move(steps);
    NextStep = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, PlayStep);
    int answer = AskPassword(nullptr);
    KillTimer(nullptr, timer);
    return answer;
}

Step Type(const std::string &text)
{
    return [text](HWND dialog) { SetDlgItemTextA(dialog, CTL_PASSWORD, text.c_str()); };
}

Step Press(int button)
{
    return [button](HWND dialog) { PostMessageA(dialog, WM_COMMAND, button, 0); };
}

Step Check(std::function<void(HWND)> check)
{
    return check;
}

class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareTestState();
        State.ModuleInstance = GetModuleHandleA(nullptr);
        State.Encrypted = 1;
        State.HelvFontReady = 0;
        State.HelvFont = nullptr;
        ForgetPassword();
        DialogsSeen = 0;
    }
    void TearDown() override { ForgetPassword(); }
    static void ForgetPassword()
    {
        if (State.EnteredPassword != nullptr) {
            HGLOBAL block = GlobalHandle(State.EnteredPassword);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        State.EnteredPassword = nullptr;
    }
    static std::string Password()
    {
        return State.EnteredPassword == nullptr ? "<none>" : State.EnteredPassword;
    }
};

TEST_F(PasswordDialogTest, NotShownWhenNotEncrypted)
{
    State.Encrypted = 0;
    EXPECT_EQ(AskWithSteps({Press(CTL_PASSWORD_CANCEL)}), 1);
    EXPECT_EQ(DialogsSeen, 0);
    EXPECT_EQ(State.EnteredPassword, nullptr);
}

TEST_F(PasswordDialogTest, OkTakesTheTypedPassword)
{
    struct Case {
        std::string typed;
        std::string password;
    };
    const Case cases[] = {
        {"secret", "secret"},
        {"p\xe4\xdf w\xf6rd\xff", "p\xe4\xdf w\xf6rd\xff"}, // above 127, as typed
        {"Mixed Case", "Mixed Case"},
        {std::string(300, 'k'), std::string(254, 'k')}, // the longest is 254
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AskWithSteps({Type(c.typed), Press(CTL_PASSWORD_OK)}), 1);
        EXPECT_EQ(Password(), c.password);
        // The block holds exactly the password and its NUL.
        EXPECT_EQ(GlobalSize(GlobalHandle(State.EnteredPassword)), c.password.size() + 1);
    }
}

TEST_F(PasswordDialogTest, OkWithEmptyFieldKeepsDialogOpen)
{
    bool stillOpen = false;
    EXPECT_EQ(AskWithSteps({Press(CTL_PASSWORD_OK),
                            Check([&](HWND dialog) { stillOpen = IsWindow(dialog) != 0; }),
                            Type("late"), Press(CTL_PASSWORD_OK)}),
              1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(NextStep, 4u);
    EXPECT_EQ(Password(), "late");
}

TEST_F(PasswordDialogTest, CancelKeepsEarlierPassword)
{
    ASSERT_EQ(AskWithSteps({Type("first"), Press(CTL_PASSWORD_OK)}), 1);
    char *earlier = State.EnteredPassword;
    EXPECT_EQ(AskWithSteps({Type("second"), Press(CTL_PASSWORD_CANCEL)}), 0);
    EXPECT_EQ(State.EnteredPassword, earlier);
    EXPECT_EQ(Password(), "first");
    EXPECT_EQ(AskWithSteps({Press(CTL_PASSWORD_CANCEL)}), 0);
    EXPECT_EQ(Password(), "first");
}

TEST_F(PasswordDialogTest, CentredOnScreenWithFocusInField)
{
    RECT frame{};
    HWND focus = nullptr, field = nullptr;
    AskWithSteps({Check([&](HWND dialog) {
                      GetWindowRect(dialog, &frame);
                      focus = GetFocus();
                      field = GetDlgItem(dialog, CTL_PASSWORD);
                  }),
                  Press(CTL_PASSWORD_CANCEL)});
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_GT(width, 0);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    EXPECT_EQ(focus, field);
}

TEST_F(PasswordDialogTest, LayoutHasItsTextsAndControls)
{
    std::string prompt, ok, cancel;
    LONG fieldStyle = 0;
    AskWithSteps({Check([&](HWND dialog) {
                      char text[256];
                      GetDlgItemTextA(dialog, CTL_PASSWORD_PROMPT, text, sizeof text);
                      prompt = text;
                      GetDlgItemTextA(dialog, CTL_PASSWORD_OK, text, sizeof text);
                      ok = text;
                      GetDlgItemTextA(dialog, CTL_PASSWORD_CANCEL, text, sizeof text);
                      cancel = text;
                      fieldStyle = GetWindowLongA(GetDlgItem(dialog, CTL_PASSWORD), GWL_STYLE);
                  }),
                  Press(CTL_PASSWORD_CANCEL)});
    EXPECT_EQ(prompt,
              "This self-extracting Zip file is password protected.\n\nPlease type the "
              "&password:");
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_TRUE(fieldStyle & ES_PASSWORD);
}

// Only the field takes the Helv font; the prompt and the buttons keep the
// layout's.
TEST_F(PasswordDialogTest, HelvFontOnFieldOnly)
{
    LOGFONTA description{};
    description.lfHeight = -11;
    lstrcpyA(description.lfFaceName, "Helv");
    HFONT helv = CreateFontIndirectA(&description);
    ASSERT_NE(helv, nullptr);
    struct Setting {
        int ready;
        bool expectHelv;
    };
    for (Setting setting : {Setting{1, true}, Setting{0, false}}) {
        State.HelvFontReady = setting.ready;
        State.HelvFont = helv;
        HFONT field = nullptr, prompt = nullptr, ok = nullptr, cancel = nullptr;
        AskWithSteps({Check([&](HWND dialog) {
                          field = (HFONT)SendDlgItemMessageA(dialog, CTL_PASSWORD, WM_GETFONT, 0, 0);
                          prompt = (HFONT)SendDlgItemMessageA(dialog, CTL_PASSWORD_PROMPT,
                                                              WM_GETFONT, 0, 0);
                          ok = (HFONT)SendDlgItemMessageA(dialog, CTL_PASSWORD_OK, WM_GETFONT, 0, 0);
                          cancel = (HFONT)SendDlgItemMessageA(dialog, CTL_PASSWORD_CANCEL,
                                                              WM_GETFONT, 0, 0);
                      }),
                      Press(CTL_PASSWORD_CANCEL)});
        EXPECT_EQ(field == helv, setting.expectHelv) << setting.ready;
        EXPECT_NE(prompt, helv);
        EXPECT_NE(ok, helv);
        EXPECT_NE(cancel, helv);
    }
    State.HelvFontReady = 0;
    State.HelvFont = nullptr;
    DeleteObject(helv);
}

// A dialog that cannot be made answers 0xFF, which lets the run start with
// the password as it was.
TEST_F(PasswordDialogTest, DialogThatCannotBeMadeCountsAsOk)
{
    Steps.clear();
    EXPECT_EQ(AskPassword((HWND)(UINT_PTR)0x7FFF1234), 0xFF); // no such owner
    EXPECT_EQ(State.EnteredPassword, nullptr);
}

} // namespace
