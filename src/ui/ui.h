// The user interface: the main dialog, the meter, the status line.
#ifndef OMBRIX_UI_UI_H
#define OMBRIX_UI_UI_H

#include <windows.h>

// Registers the "Meter" window class.
ATOM RegisterMeterClass(HINSTANCE instance);
// The main dialog's procedure.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
