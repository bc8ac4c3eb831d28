// The user interface: the main dialog, the destination folder's default, the
// meter, the status line and the message pump of a run, and the password
// dialog. Help and the archiver have their own header, ui/help.h.
#ifndef OMBRIX_UI_UI_H
#define OMBRIX_UI_UI_H

#include <windows.h>

// Controls of the main dialog, as its stored template numbers them.
enum {
    CTL_UNZIP = IDOK,          // 1: "&Unzip", the first default button
    CTL_CLOSE = IDCANCEL,      // 2: "&Close"
    CTL_INTRO = 101,           // the line that names the file
    CTL_OVERWRITE = 102,       // "&Overwrite files without prompting"
    CTL_HELP = 104,            // "&Help"
    CTL_FOLDER_LABEL = 105,    // "Unzip to &folder: "
    CTL_FOLDER = 106,          // the destination folder's field
    CTL_STATUS = 109,          // the status line at the dialog's foot
    CTL_ABOUT = 112,           // "&About"
    CTL_RUN_ARCHIVER = 113,    // "Run &Ombrix"
    CTL_BROWSE = 115,          // "&Browse...", removed when the shell can't browse
    CTL_METER = 201,           // the meter, over the status line's strip
};

// The meter's own messages. wParam carries the value in its low 16 bits.
enum {
    METER_SET_RANGE = WM_USER,        // 0x400: the value a full bar stands for
    METER_GET_RANGE = WM_USER + 1,    // 0x401
    METER_SET_POSITION = WM_USER + 2, // 0x402: the value reached
    METER_GET_POSITION = WM_USER + 3, // 0x403
};

enum {
    SIZE_STATUS_TEXT = 292,    // a buffer for FormatStatusText
    TIMER_SHOW_METER = 69,     // the main dialog's timer that may show the meter
};

// --- Main dialog and the Unzip command ---------------------------------------

// The main dialog's procedure.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// --- Destination folder ----------------------------------------------------

// 1 when the name holds a double-byte character one of whose bytes is a
// slash or a backslash; 0 otherwise, also for a null or empty name.
int HasUnsupportedCharacters(const char *name);
// GetEnvironmentVariableA with the same arguments and answer.
DWORD ReadEnvironmentVariable(const char *name, char *buffer, DWORD size);
// 1 when the variable names a usable folder, now in `buffer` (261 bytes or more).
int TryEnvironmentFolder(const char *name, char *buffer);
// Appends the TEMP subfolder to the path in `buffer` (room for 5 more
// characters); 1 when it exists as a folder or was created.
int EnsureTempSubfolder(char *buffer);
// 1 when the Windows folder's TEMP subfolder is usable, now in `buffer`
// (255 bytes or more).
int TryWindowsTempFolder(char *buffer);
// The default destination from TMP, TEMP or the Windows folder's TEMP into
// `output` (SIZE_PATH_BUFFER bytes); 1 when found, 0 with `output` unchanged.
int ChooseDefaultFolder(char *output);

// --- Meter -------------------------------------------------------------------

// Registers the "Meter" window class.
void RegisterMeterClass(HINSTANCE instance);
// The window procedure of the "Meter" class.
LRESULT CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// select nonzero: makes the meter font and selects it into `dc`, answering
// the font it displaced (null when the font could not be made). select 0:
// selects `previous` back and deletes the font that it displaces; answers null.
HFONT SelectMeterFont(HDC dc, HFONT previous, int select);

// --- Status line and the pump of a run ----------------------------------------

// Makes `cursor` the mouse cursor; answers the previous one.
HCURSOR SelectCursor(HCURSOR cursor);
// "Unzipping <file-name part of DisplayName>" into `buffer`
// (SIZE_STATUS_TEXT bytes).
void FormatStatusText(char *buffer);
// Shows the status text in CTL_STATUS unless the meter stands in its place.
void ShowStatusText(void);
// Empties the message queue; 1 when the user chose to abort the run.
int PollForAbort(void);
// A Close command during a run: asks whether to abort, as user input does.
// Yes makes the run's next PollForAbort answer 1.
void AskAbortOnClose(void);

// --- Password dialog -----------------------------------------------------------

// Asks for the password when Encrypted is set: 0 in the low byte when the
// user cancelled, nonzero to let the run start.
int AskPassword(HWND owner);

// Controls of the password dialog, as its stored layout numbers them.
enum {
    CTL_PASSWORD_OK = IDOK,         // 1: "OK", also Enter
    CTL_PASSWORD_CANCEL = IDCANCEL, // 2: "Cancel", also Esc and the close box
    CTL_PASSWORD_PROMPT = 401,      // the prompt above the field
    CTL_PASSWORD = 402,             // the password field, masked
};

// The password dialog's procedure: TRUE for WM_INITDIALOG, else FALSE. OK
// with text ends it with 1 and a new EnteredPassword, Cancel with 0.
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
