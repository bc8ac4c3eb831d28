// Recovery point and fatal messages.
#include "core/recovery.h"
#include "core/messages.h"

const char TEXT_PRODUCT_TITLE[] = "Ombrix Self-Extractor";
const char TEXT_HEADER_CORRUPT[] =
    "Ombrix Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

enum {
    SIZE_READ_CODE_TEXT = 16, // " <nn>" and its NUL, with room to spare
};

// Hands `code` to the routine that armed the active point. The jump lands in
// that routine's ARM_RECOVERY_POINT, which then evaluates to the code.
void ReturnToRecoveryPoint(int code)
{
    State.RecoveryCode = code;
    __builtin_longjmp(State.RecoveryPoint->Jump, 1);
}

void RunGuardedHandler(HWND dialog, void (*handler)(HWND dialog, WPARAM wParam),
                       WPARAM wParam)
{
    RecoveryContext guard;
    RecoveryContext *volatile saved = State.RecoveryPoint;
    if (ARM_RECOVERY_POINT(guard)) {
        State.RecoveryPoint = saved;
        State.StartupReturnPending = 1;
        EndDialog(dialog, 0);
        return;
    }
    handler(dialog, wParam);
    State.RecoveryPoint = saved;
}

void ReportFatal(const char *text)
{
    MessageBoxA(State.MainDialogWindow, text, TEXT_PRODUCT_TITLE, MB_OK | MB_ICONHAND);
    ReturnToRecoveryPoint(RECOVERY_ABORTED);
}

void ReportHeaderCorrupt(void)
{
    ReportFatal(TEXT_HEADER_CORRUPT);
}

// The path shown is always OwnPath, also while another volume is read; the
// longest result stays far below SIZE_MESSAGE_BUFFER.
void ReportReadError(int code)
{
    char codeText[SIZE_READ_CODE_TEXT]; // " <code>"
    wsprintfA(codeText, " <%d>", code);
    wsprintfA(State.MessageBuffer, LookUpMessage(MSG_READ_ERROR), State.OwnPath);
    lstrcatA(State.MessageBuffer, codeText);
    ReportFatal(State.MessageBuffer);
}

void AbortRun(void)
{
    ReturnToRecoveryPoint(RECOVERY_ABORTED);
}

int AskOkCancel(const char *text)
{
    int answer = MessageBoxA(State.MainDialogWindow, text, TEXT_PRODUCT_TITLE, MB_OKCANCEL);
    return answer == IDOK ? 1 : 0;
}
