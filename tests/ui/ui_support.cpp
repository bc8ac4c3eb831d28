// Helpers of the user interface tests.
#include "ui_support.h"

#include "core/messages.h"
#include "core/state.h"
#include "ui/ui.h"

namespace {

void Add(std::vector<WORD> &out, WORD value) { out.push_back(value); }

void AddDword(std::vector<WORD> &out, DWORD value)
{
    out.push_back(LOWORD(value));
    out.push_back(HIWORD(value));
}

void AddText(std::vector<WORD> &out, const char *text)
{
    for (; *text != 0; text++)
        out.push_back((BYTE)*text);
    out.push_back(0);
}

void AlignDword(std::vector<WORD> &out)
{
    if (out.size() % 2 != 0)
        out.push_back(0);
}

struct Item {
    WORD id;
    WORD atom;         // predefined class atom, 0 for the meter
    DWORD style;
    short x, y, cx, cy;
    const char *text;
};

const Item MAIN_ITEMS[] = {
    {CTL_INTRO, 0x82, 0x50020080, 6, 6, 162, 24, ""},
    {CTL_FOLDER_LABEL, 0x82, 0x50020000, 6, 32, 74, 8, "Unzip to &folder: "},
    {CTL_FOLDER, 0x81, 0x50810080, 6, 40, 108, 12, ""},
    {CTL_BROWSE, 0x80, 0x50010000, 118, 39, 50, 14, "&Browse..."},
    {CTL_OVERWRITE, 0x80, 0x50010003, 6, 56, 161, 10, "&Overwrite files without prompting"},
    {CTL_UNZIP, 0x80, 0x50010001, 174, 6, 50, 14, "&Unzip"},
    {CTL_RUN_ARCHIVER, 0x80, 0x50010000, 174, 24, 50, 14, "Run &Ombrix"},
    {CTL_CLOSE, 0x80, 0x50010000, 174, 42, 50, 14, "&Close"},
    {CTL_ABOUT, 0x80, 0x50010000, 174, 60, 50, 14, "&About"},
    {CTL_HELP, 0x80, 0x50010000, 174, 78, 50, 14, "&Help"},
    {CTL_STATUS, 0x82, 0x50020081, 0, 101, 230, 8, ""},
    {CTL_METER, 0, 0x50800000, 6, 98, 218, 12, ""},
};

} // namespace

std::vector<WORD> BuildMainDialogTemplate()
{
    std::vector<WORD> out;
    const int count = sizeof MAIN_ITEMS / sizeof MAIN_ITEMS[0];
    AddDword(out, 0x90C800C4); // style
    AddDword(out, 0);          // extended style
    Add(out, count);
    Add(out, 94);
    Add(out, 23);
    Add(out, 230);
    Add(out, 114);
    Add(out, 0); // no menu
    Add(out, 0); // standard class
    Add(out, 0); // empty title
    Add(out, 8); // font size
    AddText(out, "MS Sans Serif");
    for (const Item &item : MAIN_ITEMS) {
        AlignDword(out);
        AddDword(out, item.style);
        AddDword(out, 0);
        Add(out, item.x);
        Add(out, item.y);
        Add(out, item.cx);
        Add(out, item.cy);
        Add(out, item.id);
        if (item.atom != 0) {
            Add(out, 0xFFFF);
            Add(out, item.atom);
        } else {
            AddText(out, "meter");
        }
        AddText(out, item.text);
        Add(out, 0); // no creation data
    }
    return out;
}

void RegisterMeterOnce()
{
    static bool done = false;
    if (!done)
        RegisterMeterClass(GetModuleHandleA(NULL));
    done = true;
}

void LoadMessagesOnce()
{
    if (State.LoadedMessages != NULL)
        return;
    State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
    LoadMessageTable();
}

HWND CreateMainDialog()
{
    RegisterMeterOnce();
    LoadMessagesOnce();
    // The stored template, copied as start-up copies it.
    static BYTE layout[SIZE_DIALOG_BLOCK];
    CopyMemory(layout, LookUpMessage(MSG_MAIN_DIALOG), sizeof layout);
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)layout,
                                             NULL, MainDialogProc, 0);
    PumpMessages();
    return dialog;
}

void DestroyMainDialog(HWND dialog)
{
    if (dialog != NULL && IsWindow(dialog))
        DestroyWindow(dialog);
    PumpMessages();
    State.MainDialogWindow = NULL;
}

void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void ResetUiState()
{
    LoadMessagesOnce();
    static char caption[SIZE_CAPTION_BLOCK];
    caption[0] = 0;
    State.CustomCaption = caption;
    State.DestinationFolder[0] = 0;
    State.DisplayName[0] = 0;
    State.MeterVisible = 0;
    State.MeterTimer = 0;
    State.ExtractionActive = 0;
    State.AutoMode = 0;
    State.OverwriteWithoutPrompt = 0;
    State.BrowseAllowed = 0;
    State.BrowseForFolderProc = NULL;
    State.GetMallocProc = NULL;
    State.PathFromIdListProc = NULL;
    State.HelvFontReady = 0;
    State.HelvFont = NULL;
    State.BytesWritten = 0;
    State.FilesUnzipped = 0;
    State.WaitCursor = LoadCursorA(NULL, IDC_WAIT);
    State.ArrowCursor = LoadCursorA(NULL, IDC_ARROW);
}

BoxAnswerer::BoxAnswerer(int button, const char *caption)
    : Button(button), Caption(caption), Stop(0)
{
    InitializeCriticalSection(&Lock);
    Thread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

BoxAnswerer::~BoxAnswerer()
{
    InterlockedExchange(&Stop, 1);
    // The watcher may be waiting for this thread to answer a sent message
    // (a window's text): answer those while waiting for it to end.
    while (MsgWaitForMultipleObjects(1, &Thread, FALSE, INFINITE, QS_SENDMESSAGE) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(Thread);
    DeleteCriticalSection(&Lock);
}

std::vector<std::string> BoxAnswerer::Texts()
{
    EnterCriticalSection(&Lock);
    std::vector<std::string> copy = Seen;
    LeaveCriticalSection(&Lock);
    return copy;
}

std::vector<bool> BoxAnswerer::ProbeVisible()
{
    EnterCriticalSection(&Lock);
    std::vector<bool> copy = Visible;
    LeaveCriticalSection(&Lock);
    return copy;
}

namespace {

struct Search {
    const char *caption;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data)
{
    Search *search = (Search *)data;
    char className[32];
    char caption[128];
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpA(className, "#32770") != 0)
        return TRUE;
    GetWindowTextA(window, caption, sizeof caption);
    // A message box has its text in a static control with the id 0xFFFF.
    if (lstrcmpA(className, "#32770") == 0 && lstrcmpA(caption, search->caption) == 0 &&
        GetDlgItem(window, 0xFFFF) != NULL) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

DWORD WINAPI BoxAnswerer::Watch(void *data)
{
    BoxAnswerer *self = (BoxAnswerer *)data;
    while (InterlockedCompareExchange(&self->Stop, 0, 0) == 0) {
        Search search = {self->Caption.c_str(), NULL};
        EnumWindows(FindBox, (LPARAM)&search);
        if (search.found != NULL) {
            char text[1024];
            GetDlgItemTextA(search.found, 0xFFFF, text, sizeof text);
            bool visible = self->ProbeWindow != NULL && IsWindowVisible(self->ProbeWindow);
            EnterCriticalSection(&self->Lock);
            self->Seen.push_back(text);
            self->Visible.push_back(visible);
            LeaveCriticalSection(&self->Lock);
            // The box may go before the click arrives; wait until it is gone.
            PostMessageA(search.found, WM_COMMAND, self->Button, 0);
            for (int i = 0; i < 200 && IsWindow(search.found); i++)
                Sleep(10);
        }
        Sleep(20);
    }
    return 0;
}
