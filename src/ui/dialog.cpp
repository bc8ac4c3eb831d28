// The main dialog: the program's one window, and the Unzip command that runs
// an extraction inside it.
//
// The dialog names the file, holds the destination folder (with the shell's
// folder browser when it is there), the overwrite option and the buttons.
// Its foot is one strip shared by the status line and the meter, shown one
// at a time: MeterVisible says which.
//
// A fatal error in one of the command handlers outside a run returns to the
// start-up point. That point lies behind the dialog's message loop, which no
// return may jump across, so the handlers that call other areas run through
// RunGuardedHandler: its guard ends the dialog and lets RunProgram end the
// program once the loop has returned.
#include <shlobj.h>

#include "core/config.h"
#include "core/extract.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/state.h"
#include "ui/help.h"
#include "ui/ui.h"

enum {
    SIZE_WORK_TEXT = 300,           // the intro text, the caption, the result text
    SIZE_BROWSE_NAME = 496,         // the folder browser's display name; the About text
    SIZE_MAX_INTRO_NAME = 24,       // the longest file name the intro shows itself
    SIZE_FOLDER_QUERY = SIZE_MAX_PATH + 1, // the folder field read with its NUL
    SIZE_METER_DELAY_LIMIT = 0x80000, // end records from here on show the meter at once
    METER_FULL = 100,               // the meter's range: a percentage
    METER_TIMER_PERIOD = 500,       // milliseconds until the timer may show the meter
    CENTRE_FLAGS = SWP_NOSIZE | SWP_NOACTIVATE,
    BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS,
    DIALOG_RESULT = 1,              // the main dialog always ends with 1
};

static const char TEXT_UNSUPPORTED_FOLDER[] =
    "The selected folder contains unsupported\n"
    "characters, please choose a different folder.";

// The answer of a guarded command handler to WM_COMMAND.
static INT_PTR CommandAnswer;

typedef HRESULT(WINAPI *GetMallocFunction)(IMalloc **allocator);
typedef LPITEMIDLIST(WINAPI *BrowseForFolderFunction)(LPBROWSEINFOA info);
typedef BOOL(WINAPI *PathFromIdListFunction)(LPCITEMIDLIST list, LPSTR path);

static void ShowDialogBox(HWND dialog, const char *text, UINT style)
{
    MessageBoxA(dialog, text, TEXT_PRODUCT_TITLE, style);
}

static void SendHelvFont(HWND dialog, int control)
{
    HWND window = GetDlgItem(dialog, control);
    if (window != NULL)
        SendMessageA(window, WM_SETFONT, (WPARAM)State.HelvFont, TRUE);
}

// Only the intro line and the status line take the Helv font; every other
// control keeps the template's font. The dialog manager also sends this
// while it builds the dialog, before the controls exist.
static void OnSetFont(HWND dialog)
{
    if (!State.HelvFontReady || State.HelvFont == NULL)
        return;
    SendHelvFont(dialog, CTL_INTRO);
    SendHelvFont(dialog, CTL_STATUS);
}

static void CentreOnScreen(HWND dialog)
{
    RECT frame;
    GetWindowRect(dialog, &frame);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(dialog, NULL, x, y, 0, 0, CENTRE_FLAGS);
}

static int CanBrowse(void)
{
    return State.BrowseForFolderProc != NULL && State.GetMallocProc != NULL &&
           State.PathFromIdListProc != NULL && State.BrowseAllowed;
}

// The intro names the file when its name is short enough for the line; the
// caption always carries the whole name (unless a custom caption replaces it).
static void ShowNames(HWND dialog)
{
    char text[SIZE_WORK_TEXT];
    char *fileName = FindFileNamePart(State.OwnPath);
    const char *introName = fileName;
    if (lstrlenA(fileName) > SIZE_MAX_INTRO_NAME)
        introName = LookUpMessage(MSG_THIS_FILE);
    wsprintfA(text, LookUpMessage(MSG_INTRO), introName);
    SetDlgItemTextA(dialog, CTL_INTRO, text);

    wsprintfA(text, "%s - %s", TEXT_PRODUCT_TITLE, fileName);
    const char *caption = text;
    if (ConfigBlock.OptionFlags & OPT_DIALOG_CAPTION) {
        caption = State.CustomCaption;
        if (caption == NULL || caption[0] == 0)
            caption = LookUpMessage(MSG_SETUP);
    }
    SetWindowTextA(dialog, caption);
}

// An empty folder gets the default (or stays empty when there is none); "."
// means the program's own folder, which start-up made the current one. Any
// other text, a relative one too, is shown as it is.
static void ShowFolder(HWND dialog)
{
    if (State.DestinationFolder[0] == 0)
        ChooseDefaultFolder(State.DestinationFolder);
    else if (lstrcmpiA(State.DestinationFolder, ".") == 0)
        QueryCurrentFolder(State.DestinationFolder, SIZE_FOLDER_QUERY);
    SetDlgItemTextA(dialog, CTL_FOLDER, State.DestinationFolder);
}

static void OnInitDialog(HWND dialog)
{
    if (State.HelvFontReady && State.HelvFont != NULL)
        SendMessageA(dialog, WM_SETFONT, (WPARAM)State.HelvFont, TRUE);
    CentreOnScreen(dialog);
    if (!CanBrowse()) // gone for good: neither shown nor in the tab order
        DestroyWindow(GetDlgItem(dialog, CTL_BROWSE));
    SendDlgItemMessageA(dialog, CTL_OVERWRITE, BM_SETCHECK,
                        State.OverwriteWithoutPrompt ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowWindow(GetDlgItem(dialog, CTL_METER), SW_HIDE);
    ShowNames(dialog);
    SendDlgItemMessageA(dialog, CTL_FOLDER, EM_LIMITTEXT, SIZE_MAX_PATH, 0);
    ShowFolder(dialog);
    State.MainDialogWindow = dialog;
    if (State.AutoMode) // runs as soon as the dialog's loop does
        PostMessageA(dialog, WM_COMMAND, CTL_UNZIP, 0);
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
}

// --- The Unzip command -----------------------------------------------------

static void ShowStatusLine(HWND dialog, int show)
{
    HWND status = GetDlgItem(dialog, CTL_STATUS);
    if (status != NULL)
        ShowWindow(status, show ? SW_SHOW : SW_HIDE);
}

// The meter in place of the status line.
static void ShowMeter(HWND dialog, HWND meter)
{
    ShowStatusLine(dialog, 0);
    ShowWindow(meter, SW_SHOW);
    State.MeterVisible = 1;
}

static void SetMeterPosition(HWND dialog, WPARAM position)
{
    SendDlgItemMessageA(dialog, CTL_METER, METER_SET_POSITION, position, 0);
}

static void StopMeterTimer(HWND dialog)
{
    if (State.MeterTimer == 0)
        return;
    KillTimer(dialog, TIMER_SHOW_METER);
    State.MeterTimer = 0;
}

// A spanned set, or a file whose end record lies at SIZE_METER_DELAY_LIMIT
// or beyond, shows the meter from the start. A smaller archive first shows
// the status line, and the timer may put the meter in its place later.
static void PrepareProgressDisplay(HWND dialog)
{
    State.MeterVisible = 0;
    HWND meter = GetDlgItem(dialog, CTL_METER);
    if (meter == NULL)
        return;
    SetMeterPosition(dialog, 0);
    SendMessageA(meter, METER_SET_RANGE, METER_FULL, 0);
    State.MeterTimer = 0;
    if ((LONG)ConfigBlock.EndRecordOffset < SIZE_METER_DELAY_LIMIT &&
        !(ConfigBlock.OptionFlags & OPT_SPANNED))
        State.MeterTimer = SetTimer(dialog, TIMER_SHOW_METER, METER_TIMER_PERIOD, NULL);
    if (State.MeterTimer == 0)
        ShowMeter(dialog, meter);
}

static void RedrawNow(void)
{
    InvalidateRect(State.MainDialogWindow, NULL, FALSE);
    UpdateWindow(State.MainDialogWindow);
}

// The status line back in the meter's place, for the result text.
static void EndProgressDisplay(HWND dialog)
{
    StopMeterTimer(dialog);
    SetMeterPosition(dialog, METER_FULL);
    RedrawNow();
    HWND meter = GetDlgItem(dialog, CTL_METER);
    if (meter != NULL && State.MeterVisible) {
        ShowWindow(meter, SW_HIDE);
        ShowStatusLine(dialog, 1);
    }
    RedrawNow();
    SetDlgItemTextA(dialog, CTL_STATUS, "");
}

static void ReportResult(HWND dialog, int result)
{
    if (result != 0) { // cancelled or failed: the dialog, and the program, end
        SetDlgItemTextA(dialog, CTL_STATUS, LookUpMessage(MSG_UNZIP_ABORTED));
        EndDialog(dialog, DIALOG_RESULT);
        return;
    }
    char text[SIZE_WORK_TEXT];
    wsprintfA(text, LookUpMessage(MSG_FILES_UNZIPPED), (int)State.FilesUnzipped);
    SetDlgItemTextA(dialog, CTL_STATUS, text);
    if (State.AutoMode)
        PostMessageA(dialog, WM_COMMAND, CTL_CLOSE, 0); // closes once this command returns
    else
        ShowDialogBox(State.MainDialogWindow, text, MB_OK);
}

// Takes the option and the folder from the dialog; 0 when the folder is
// refused (and the user has been told).
static int TakeDialogSettings(HWND dialog)
{
    State.OverwriteWithoutPrompt =
        SendDlgItemMessageA(dialog, CTL_OVERWRITE, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    GetDlgItemTextA(dialog, CTL_FOLDER, State.DestinationFolder, SIZE_FOLDER_QUERY);
    if (State.DestinationFolder[0] == 0) {
        ShowDialogBox(dialog, LookUpMessage(MSG_NO_FOLDER), MB_ICONHAND);
        return 0;
    }
    if (HasUnsupportedCharacters(State.DestinationFolder)) {
        ShowDialogBox(dialog, TEXT_UNSUPPORTED_FOLDER, MB_ICONHAND);
        return 0;
    }
    return 1;
}

static void RunUnzipSteps(HWND dialog)
{
    // From the first Unzip on, Close is the default button: Enter in the
    // folder field then closes the dialog instead of unzipping again.
    SendMessageA(dialog, DM_SETDEFID, CTL_CLOSE, 0);
    SendDlgItemMessageA(dialog, CTL_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendDlgItemMessageA(dialog, CTL_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EnableWindow(GetDlgItem(dialog, CTL_UNZIP), FALSE); // no second run during this one

    if (!TakeDialogSettings(dialog))
        return;
    SetDlgItemTextA(dialog, CTL_STATUS, "");
    if ((BYTE)AskPassword(dialog) == 0) {
        CommandAnswer = TRUE;
        return;
    }
    PrepareProgressDisplay(dialog);
    State.BytesWritten = 0;
    State.BytesReported = 0;
    State.FilesUnzipped = 0;
    int result = RunExtraction();
    EndProgressDisplay(dialog);
    ReportResult(dialog, result);
}

static void UnzipCommand(HWND dialog, WPARAM)
{
    RunUnzipSteps(dialog);
    EnableWindow(GetDlgItem(dialog, CTL_UNZIP), TRUE);
}

// The timer acts once, at its first message that arrives with no message box
// or other popup of the dialog up: it shows the meter when less than a third
// of the archive has been written by then.
static void OnTimer(HWND dialog, WPARAM timer)
{
    if (timer != TIMER_SHOW_METER || GetLastActivePopup(dialog) != dialog)
        return; // comes again later
    StopMeterTimer(dialog);
    HWND meter = GetDlgItem(dialog, CTL_METER);
    if (meter == NULL || !State.ExtractionActive ||
        State.BytesWritten >= ConfigBlock.TotalUncompressedSize / 3)
        return;
    ShowMeter(dialog, meter);
    InvalidateRect(meter, NULL, FALSE);
}

// --- The other commands --------------------------------------------------------

static void HelpCommand(HWND, WPARAM)
{
    ShowHelp();
}

static void RunArchiverCommand(HWND dialog, WPARAM)
{
    if ((BYTE)LaunchArchiver() != 0)
        EndDialog(dialog, DIALOG_RESULT);
}

static void AboutCommand(HWND dialog)
{
    ShowDialogBox(dialog, LookUpMessage(MSG_ABOUT), MB_OK);
}

// The shell's folder browser, reached only through the entries that start-up
// looked up in Shell32.dll. Nothing is preselected; the chosen path goes
// straight into DestinationFolder. Without the Browse button the command can
// only come from another program posting it, and the entries may be missing:
// it does nothing then.
static void BrowseCommand(HWND dialog)
{
    if (!CanBrowse())
        return;
    IMalloc *allocator = NULL;
    if (((GetMallocFunction)(void *)State.GetMallocProc)(&allocator) != 0)
        return;
    char displayName[SIZE_BROWSE_NAME]; // filled by the browser, not used
    BROWSEINFOA info;
    FillBytes(&info, 0, sizeof info);
    info.hwndOwner = dialog;
    info.pszDisplayName = displayName;
    info.lpszTitle = LookUpMessage(MSG_BROWSE_TITLE);
    info.ulFlags = BROWSE_FLAGS;
    LPITEMIDLIST chosen = ((BrowseForFolderFunction)(void *)State.BrowseForFolderProc)(&info);
    if (chosen != NULL) {
        if (((PathFromIdListFunction)(void *)State.PathFromIdListProc)(chosen, State.DestinationFolder))
            SetDlgItemTextA(dialog, CTL_FOLDER, State.DestinationFolder);
        allocator->Free(chosen);
    }
    allocator->Release();
}

// Only a command whose notification code is 0 acts: a click, Enter or Esc,
// or a command the dialog posts to itself.
static INT_PTR OnCommand(HWND dialog, WPARAM command)
{
    CommandAnswer = FALSE;
    switch (command) {
    case CTL_UNZIP:
        if (State.ExtractionActive) // a posted command during a run
            return FALSE;
        RunGuardedHandler(dialog, UnzipCommand, command);
        return CommandAnswer;
    case CTL_CLOSE:
        // During a run (Alt+F4, the system menu, a posted Close) the dialog
        // stays: the user is asked whether to abort, and the run ends only
        // through its own poll.
        if (State.ExtractionActive)
            AskAbortOnClose();
        else
            EndDialog(dialog, DIALOG_RESULT);
        return TRUE;
    case CTL_HELP:
        RunGuardedHandler(dialog, HelpCommand, command);
        return FALSE;
    case CTL_ABOUT:
        AboutCommand(dialog);
        return FALSE;
    case CTL_RUN_ARCHIVER:
        RunGuardedHandler(dialog, RunArchiverCommand, command);
        return FALSE;
    case CTL_BROWSE:
        BrowseCommand(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE; // the focus goes to the first tab stop, the folder field
    case WM_SETFONT:
        OnSetFont(dialog);
        return FALSE;
    case WM_TIMER:
        OnTimer(dialog, wParam);
        return FALSE;
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    default:
        return FALSE;
    }
}
