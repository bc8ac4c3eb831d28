// A fatal error in the Unzip command outside a run (the password dialog
// finding no memory) returns to the start-up point: the main dialog must end
// through its guard, never by a jump across the dialog's message loop.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "core/state.h"
#include "ui/ui.h"
#include "ui_support.h"

static int PasswordCalls = 0;

// Stands in for the password dialog in this test program only: it fails as
// the real one does when it finds no memory.
int AskPassword(HWND)
{
    PasswordCalls++;
    ReportFatal("no memory for resources");
}

namespace {

TEST(DialogGuard, FatalErrorBeforeTheRunEndsTheDialog)
{
    ResetUiState();
    ConfigBlock.OptionFlags = 0;
    lstrcpyA(State.OwnPath, "C:\\files\\setup.exe");
    lstrcpyA(State.DestinationFolder, "C:\\out");
    State.AutoMode = 1; // the dialog posts Unzip to itself
    State.StartupReturnPending = 0;
    RecoveryContext *before = State.RecoveryPoint;
    RegisterMeterOnce();
    static BYTE layout[SIZE_DIALOG_BLOCK];
    CopyMemory(layout, LookUpMessage(MSG_MAIN_DIALOG), sizeof layout);

    BoxAnswerer answerer(IDOK);
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)layout,
                                             NULL, MainDialogProc, 0);
    EXPECT_NE(result, -1);
    EXPECT_EQ(PasswordCalls, 1);
    EXPECT_EQ(State.StartupReturnPending, 1);
    EXPECT_EQ(State.RecoveryPoint, before);
    EXPECT_EQ(State.ExtractionActive, 0);
    ASSERT_EQ(answerer.Texts().size(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "no memory for resources");
}

} // namespace
