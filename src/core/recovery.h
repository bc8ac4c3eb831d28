// The recovery point: the program's one way of failing.
//
// A fatal error shows its text in a message box and returns to the active
// recovery point with a code; every routine in between is abandoned. There
// are two points: the start-up point armed by RunProgram, and the run's
// point armed by RunExtraction for each extraction run.
//
// The return is GCC's __builtin_setjmp/__builtin_longjmp pair, which needs no
// C runtime. It never jumps across Windows' own frames: the arming routine
// and the failing one always sit on the same side of any dialog or message
// loop. While the main dialog runs, its handlers arm a guard of their own in
// place of the start-up point (ArmDialogGuard), which ends the dialog and lets
// RunProgram return.
#ifndef OMBRIX_CORE_RECOVERY_H
#define OMBRIX_CORE_RECOVERY_H

#include "core/state.h"

// Recovery codes; a return never carries 0.
enum {
    RECOVERY_CANCELLED = 1, // Cancel at the overwrite question
    RECOVERY_ABORTED = 2,   // a fatal error, or the user's abort
};

// Read-error codes: the read that came up short.
enum {
    READ_ERROR_ENTRY_NAME = 1,
    READ_ERROR_ENTRY_DATA = 2,
    READ_ERROR_SPAN_LOCAL_HEADER = 3,
    READ_ERROR_LOCAL_HEADER = 4,
    READ_ERROR_CENTRAL_HEADER = 6,
    READ_ERROR_END_RECORD = 7,
    READ_ERROR_SPAN_SIGNATURE = 8,
    READ_ERROR_SIGNATURE = 9,
    READ_ERROR_ENCRYPTION_HEADER = 14,
};

extern const char TEXT_PRODUCT_TITLE[];
extern const char TEXT_HEADER_CORRUPT[];

// Arms `context` as the active recovery point. Evaluates to 0 when armed and,
// after a return to the point, to the code that the return carried. Use it as
// the whole condition of an `if` in the arming routine itself, and save the
// previous State.RecoveryPoint first so that it can be restored.
#define ARM_RECOVERY_POINT(context)                                            \
    (State.RecoveryPoint = &(context),                                         \
     __builtin_setjmp((context).Jump) ? State.RecoveryCode : 0)

// Runs one message handler of the main dialog under a guard that stands in
// for the start-up point: a return to it ends the dialog (EndDialog), sets
// StartupReturnPending and returns here, so that RunProgram ends the program
// without jumping across the dialog's message loop.
void RunGuardedHandler(HWND dialog, void (*handler)(HWND dialog, WPARAM wParam),
                       WPARAM wParam);

// Returns to the active point with `code`. Never returns.
[[noreturn]] void ReturnToRecoveryPoint(int code);

// Shows `text` (error icon, owner MainDialogWindow) and returns with
// RECOVERY_ABORTED. Never returns.
[[noreturn]] void ReportFatal(const char *text);
[[noreturn]] void ReportHeaderCorrupt(void);
// MSG_READ_ERROR for OwnPath with " <code>" appended. Never returns.
[[noreturn]] void ReportReadError(int code);
// Returns with RECOVERY_ABORTED without any message. Never returns.
[[noreturn]] void AbortRun(void);
// OK/Cancel question without icon: 1 for OK, 0 otherwise.
int AskOkCancel(const char *text);

#endif
