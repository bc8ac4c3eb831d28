// The user interface: the main dialog, the meter, the status line.
#ifndef OMBRIX_UI_UI_H
#define OMBRIX_UI_UI_H

#include <windows.h>

// Controls of the main dialog, as its stored template numbers them.
enum {
    CTL_STATUS = 109, // the status line at the dialog's foot
    CTL_METER = 201,  // the meter, over the status line's strip
};

// The meter's own messages. wParam carries the value in its low 16 bits.
enum {
    METER_SET_POSITION = WM_USER + 2, // 0x402: the value reached
};

// Registers the "Meter" window class.
ATOM RegisterMeterClass(HINSTANCE instance);
// The main dialog's procedure.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Makes `cursor` the mouse cursor; answers the previous one.
HCURSOR SelectCursor(HCURSOR cursor);
// Shows the status text in CTL_STATUS unless the meter stands in its place.
void ShowStatusText(void);
// Empties the message queue; 1 when the user chose to abort the run.
int PollForAbort(void);

#endif
