// The status line and the message pump of a run.
//
// A run executes synchronously inside the main dialog's Unzip command, so the
// dialog's own message loop is idle while files are written. After every
// output chunk PollForAbort empties the queue: painting, the meter's timer
// and everything else are dispatched as usual, while a key press or a left
// click aimed at the dialog becomes the question whether to abort the run.
// So does a Close command, which the dialog receives through a dispatched
// message: the dialog stays while a run writes files.
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/state.h"
#include "ui/ui.h"

enum {
    KEY_TRANSITION_BIT = 0x80000000, // lParam of a key message: the key was released
};

HCURSOR SelectCursor(HCURSOR cursor)
{
    return SetCursor(cursor);
}

// The file-name part of an entry name is at most SIZE_MAX_ENTRY_NAME
// characters, and even the file-name part of a whole path of SIZE_MAX_PATH
// characters leaves the text well inside SIZE_STATUS_TEXT.
void FormatStatusText(char *buffer)
{
    wsprintfA(buffer, LookUpMessage(MSG_UNZIPPING), FindFileNamePart(State.DisplayName));
}

void ShowStatusText(void)
{
    char text[SIZE_STATUS_TEXT];
    FormatStatusText(text);
    if (State.MeterVisible) // the meter paints the same text at its next repaint
        return;
    SetDlgItemTextA(State.MainDialogWindow, CTL_STATUS, text);
    InvalidateRect(GetDlgItem(State.MainDialogWindow, CTL_STATUS), NULL, FALSE);
}

// Input counts only when it is aimed at the dialog or one of its controls;
// other windows' input (and a window whose parent can't be found) is dropped.
static int IsAimedAtDialog(HWND window)
{
    if (window == NULL)
        return 0;
    return window == State.MainDialogWindow || GetParent(window) == State.MainDialogWindow;
}

// The user's answer to the abort question: 1 for Yes. A box that cannot be
// shown, or is closed any other way, counts as No.
static int AskAbort(void)
{
    int answer = MessageBoxA(State.MainDialogWindow, LookUpMessage(MSG_ABORT_QUESTION),
                             TEXT_PRODUCT_TITLE, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    return answer == IDYES ? 1 : 0;
}

void AskAbortOnClose(void)
{
    if (AskAbort())
        State.AbortConfirmed = 1;
}

// A Close command reaches the dialog through a message dispatched here (a
// system key, the system menu, WM_CLOSE): a Yes given there ends the pass.
int PollForAbort(void)
{
    MSG message;
    while (!State.AbortConfirmed && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        switch (message.message) {
        case WM_SETCURSOR:
        case WM_NCMOUSEMOVE:
        case WM_MOUSEMOVE:
            // Not dispatched: no control puts up a cursor of its own in a run.
            SelectCursor(State.WaitCursor);
            break;
        case WM_CHAR:
            if (!((DWORD)message.lParam & KEY_TRANSITION_BIT))
                break; // dropped
            if (IsAimedAtDialog(message.hwnd))
                return AskAbort();
            break;
        case WM_VKEYTOITEM:
        case WM_KEYDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The message that asked is not dispatched; those behind it
            // wait in the queue for the next pass.
            if (IsAimedAtDialog(message.hwnd))
                return AskAbort();
            break;
        default:
            TranslateMessage(&message);
            DispatchMessageA(&message);
            break;
        }
    }
    return State.AbortConfirmed ? 1 : 0;
}
