// The password dialog: asks for the password of an encrypted archive before
// an extraction run.
//
// The dialog's layout is stored as a raw Deflate stream and inflated anew
// for each use into a block of its own, which a moveable global copy then
// hands to the dialog manager. The typed password goes into a global block
// of exactly its length and its NUL, EnteredPassword, and serves every
// encrypted entry of this run and of later ones.
//
// The password is a secret: it is never shown, logged or written anywhere,
// and the buffers that held it are cleared before they are given back.
#include "codec/codec.h"
#include "core/recovery.h"
#include "core/state.h"
#include "packed_data.h"
#include "ui/ui.h"

enum {
    SIZE_PASSWORD_LAYOUT = 600,  // the inflated layout's block and its global copy
    SIZE_PASSWORD_QUERY = 255,   // the field is read with this limit, NUL included
    SIZE_PASSWORD_BUFFER = 272,  // where the field's text is read
    PASSWORD_OK = 1,             // the dialog's result after OK
    PASSWORD_CANCELLED = 0,      // the dialog's result after Cancel
    CENTRE_FLAGS = SWP_NOSIZE | SWP_NOACTIVATE,
};

static const char TEXT_NO_RESOURCES[] = "no memory for resources";

// Gives HelvFont to the password field alone, once the field exists; the
// prompt and the buttons keep the layout's font.
static void OnSetFont(HWND dialog)
{
    if (!State.HelvFontReady || State.HelvFont == NULL)
        return;
    HWND field = GetDlgItem(dialog, CTL_PASSWORD);
    if (field != NULL)
        SendMessageA(field, WM_SETFONT, (WPARAM)State.HelvFont, TRUE);
}

// Sets the field's font and centres the dialog on the screen (not on the
// main dialog). The answer TRUE gives the focus to the first tab stop, the
// password field.
static void OnInitDialog(HWND dialog)
{
    if (State.HelvFontReady && State.HelvFont != NULL)
        SendMessageA(dialog, WM_SETFONT, (WPARAM)State.HelvFont, TRUE);
    RECT frame;
    GetWindowRect(dialog, &frame);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(dialog, NULL, x, y, 0, 0, CENTRE_FLAGS);
}

// Unlocks and frees EnteredPassword, wiping it first.
static void ReleasePassword(void)
{
    if (State.EnteredPassword == 0)
        return;
    FillBytes(State.EnteredPassword, 0, lstrlenA(State.EnteredPassword));
    HGLOBAL block = GlobalHandle(State.EnteredPassword);
    GlobalUnlock(block);
    GlobalFree(block);
    State.EnteredPassword = 0;
}

// OK: takes the typed text as the new password and ends the dialog. An empty
// field does nothing. When no block can be had for the new password, the old
// one is already gone and the dialog stays open for another try.
static void OnOk(HWND dialog)
{
    char typed[SIZE_PASSWORD_BUFFER]; // at most 254 characters and the NUL
    int length = GetDlgItemTextA(dialog, CTL_PASSWORD, typed, SIZE_PASSWORD_QUERY);
    if (length <= 0)
        return;
    ReleasePassword();
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, length + 1);
    char *password = (char *)GlobalLock(block);
    if (password != 0) {
        CopyRange(password, typed, length + 1);
        State.EnteredPassword = password;
    } else if (block != NULL) {
        GlobalFree(block);
    }
    FillBytes(typed, 0, sizeof typed);
    if (State.EnteredPassword != 0)
        EndDialog(dialog, PASSWORD_OK);
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_SETFONT:
        OnSetFont(dialog);
        return FALSE;
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        // Only commands with notification code 0 act: the whole wParam is
        // compared.
        if (wParam == CTL_PASSWORD_OK)
            OnOk(dialog);
        else if (wParam == CTL_PASSWORD_CANCEL) // also Esc and the close box
            EndDialog(dialog, PASSWORD_CANCELLED);
        return FALSE;
    }
    return FALSE;
}

// Inflates the stored layout into `block` through the byte source's memory
// form; the stream is a constant of the program, so its result is not tested.
static void InflateLayout(BYTE *block)
{
    State.InputCursor = (BYTE *)PackedPasswordDialog;
    State.InputLeft = SIZE_PACKED_PASSWORD_DIALOG;
    State.OutputCursor = block;
    State.OutputLimit = block + SIZE_PASSWORD_LAYOUT;
    State.MemoryTarget = 1;
    ExpandStream();
    State.MemoryTarget = 0;
    State.InputCursor = 0;
}

int AskPassword(HWND owner)
{
    if (!State.Encrypted)
        return 1;
    BYTE *layout = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_PASSWORD_LAYOUT);
    if (layout == 0)
        ReportFatal(TEXT_NO_RESOURCES);
    InflateLayout(layout);

    // The dialog answers -1 when it cannot be made; its low byte 0xFF counts
    // as OK, and the run starts with the password as it was.
    INT_PTR result = 0;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_PASSWORD_LAYOUT);
    void *locked = GlobalLock(copy);
    if (locked != 0) {
        CopyRange(locked, layout, SIZE_PASSWORD_LAYOUT);
        result = DialogBoxIndirectParamA(State.ModuleInstance, (LPCDLGTEMPLATEA)locked, owner,
                                         PasswordDialogProc, 0);
        GlobalUnlock(copy);
        GlobalFree(copy);
    } else if (copy != NULL) {
        GlobalFree(copy);
    }
    State.OutputCursor = 0;
    LocalFree(layout);
    return (BYTE)result;
}
