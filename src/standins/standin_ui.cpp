// Stand-in for the user interface until the main dialog is built.
#include "ui/ui.h"

ATOM RegisterMeterClass(HINSTANCE) { return 0; }

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
