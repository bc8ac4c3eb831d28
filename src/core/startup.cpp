// Start-up: the process entry, the main routine and the process state.
#include "core/cmdline.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/startup.h"
#include "ui/ui.h"

ExtractionState State = {
    .CurrentDisk = 1,
};

enum {
    CODE_PAGE_THAI = 874,
    CODE_PAGE_JAPANESE = 932,
    CODE_PAGE_SIMPLIFIED_CHINESE = 936,
    CODE_PAGE_KOREAN = 949,
    CODE_PAGE_TRADITIONAL_CHINESE = 950,
    HELV_HEIGHT = 14,
    HELV_CLIP_PRECISION = 0x12, // CLIP_LH_ANGLES with CLIP_STROKE_PRECIS
    VERSION_NOT_NT = 0x80000000, // GetVersion: not Windows NT
    VERSION_MAJOR_MASK = 0xFF,   // GetVersion: the major version
    VERSION_MAJOR_BROWSE = 4,    // first version with the folder browser
    DRIVE_ROOT_BACKSLASH = 2,    // the backslash of a drive's root: C, colon, backslash
};

// Finds the tail behind the program's name and runs the main routine.
//
// The first character always belongs to the name. A name that starts with a
// double quote ends at the next double quote, any other at the next blank (a
// tab does not end it); that one character is passed over too. Blanks after a
// closing quote, and blanks after the first one, stay at the tail's start.
char *FindCommandTail(char *line)
{
    if (*line == 0)
        return line;
    char end = *line == '"' ? '"' : ' ';
    char *cursor = line + 1;
    while (*cursor != 0 && *cursor != end)
        cursor++;
    if (*cursor == end)
        cursor++;
    return cursor;
}

extern "C" void WINAPI StartProgram(void)
{
    char *tail = FindCommandTail(GetCommandLineA());
    ExitProcess(RunProgram(GetModuleHandleA(NULL), tail));
}

// Makes the "Helv" font on the code pages whose dialogs need it.
static void PrepareHelvFont(void)
{
    UINT codePage = GetACP();
    if (codePage != CODE_PAGE_THAI && codePage != CODE_PAGE_JAPANESE &&
        codePage != CODE_PAGE_SIMPLIFIED_CHINESE && codePage != CODE_PAGE_KOREAN &&
        codePage != CODE_PAGE_TRADITIONAL_CHINESE) {
        State.HelvFontReady = 0;
        return;
    }
    State.HelvFontReady = 1;
    LOGFONTA font;
    FillBytes(&font, 0, sizeof font);
    font.lfHeight = HELV_HEIGHT;
    font.lfCharSet = SHIFTJIS_CHARSET; // the same value on all five code pages
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = HELV_CLIP_PRECISION;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH;
    lstrcpyA(font.lfFaceName, "Helv");
    State.HelvFont = CreateFontIndirectA(&font);
}

// Makes the program's own folder the current folder, so that "." and every
// relative folder name mean a folder beside the program.
static void EnterOwnFolder(void)
{
    char path[SIZE_MODULE_PATH];
    // A path that fills the whole buffer was cut short, and older systems
    // leave it without its NUL then: that counts as a failure too.
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return;
    char *lastBackslash = NULL;
    for (char *cursor = path; *cursor != 0; cursor++)
        if (*cursor == '\\')
            lastBackslash = cursor;
    if (lastBackslash == NULL)
        return;
    // A program in a drive's root keeps the backslash: a bare "C:" would
    // name the drive's own current folder, which need not be its root.
    if (lastBackslash == path + DRIVE_ROOT_BACKSLASH && path[1] == ':')
        lastBackslash++;
    *lastBackslash = 0;
    SetCurrentDirectoryA(path);
}

static void LoadShellEntries(void)
{
    State.ShellLibrary = LoadLibraryA("Shell32.dll");
    if (State.ShellLibrary == NULL)
        return;
    State.BrowseForFolderProc = GetProcAddress(State.ShellLibrary, "SHBrowseForFolder");
    State.GetMallocProc = GetProcAddress(State.ShellLibrary, "SHGetMalloc");
    State.PathFromIdListProc = GetProcAddress(State.ShellLibrary, "SHGetPathFromIDList");
}

// A zeroed fixed block; its address, or null.
static char *AllocateZeroedBlock(DWORD size)
{
    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, size);
    return handle == NULL ? NULL : (char *)GlobalLock(handle);
}

static void ReleaseBlock(void *address)
{
    if (address == NULL)
        return;
    HGLOBAL handle = GlobalHandle(address);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// The long form of the path's last component, when it fits. A long name that
// would make the path longer than SIZE_MAX_PATH keeps the short form, which
// names the same file.
void ExpandLongFileName(char *path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    char *namePart = FindFileNamePart(path);
    if ((namePart - path) + lstrlenA(found.cFileName) > SIZE_MAX_PATH)
        return;
    lstrcpyA(namePart, found.cFileName);
}

// Shows one of start-up's own boxes: no owner, the product title.
static void ShowStartupBox(const char *text, UINT style)
{
    MessageBoxA(NULL, text, TEXT_PRODUCT_TITLE, style);
}

// The start-up prompt; 0 when the user declined and the program ends.
static int ShowStartupPrompt(void)
{
    DWORD flags = ConfigBlock.OptionFlags;
    UINT style = MB_OK;
    if (flags & OPT_PROMPT_TWO_BUTTONS)
        style = (flags & OPT_PROMPT_OK_CANCEL) ? MB_OKCANCEL : MB_YESNO;
    const char *caption = TEXT_PRODUCT_TITLE;
    if ((flags & OPT_CUSTOM_CAPTION) && State.CustomCaption[0] != 0)
        caption = State.CustomCaption;
    int answer = MessageBoxA(NULL, State.StartupPrompt, caption, style | MB_TASKMODAL);
    // A one-button prompt never ends the program, whatever the box answers:
    // some systems answer IDCANCEL when an OK-only box is closed with Esc.
    if (style != MB_OK && (answer == IDNO || answer == IDCANCEL))
        return 0;
    LocalFree(State.StartupPrompt);
    State.StartupPrompt = NULL;
    return 1;
}

// Runs the main dialog from a fresh copy of its template.
static void RunMainDialog(void)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_DIALOG_BLOCK);
    if (handle == NULL)
        return;
    void *block = GlobalLock(handle);
    if (block != NULL) {
        // The template and the zeros behind it at the end of the loaded table.
        CopyRange(block, LookUpMessage(MSG_MAIN_DIALOG), SIZE_DIALOG_BLOCK);
        DialogBoxIndirectParamA(State.ModuleInstance, (LPCDLGTEMPLATEA)block, NULL,
                                MainDialogProc, 0);
        GlobalUnlock(handle);
    }
    GlobalFree(handle);
}

static void ReleaseStartupResources(void)
{
    ReleaseIoResources();
    ReleaseBlock(State.CustomCaption);
    ReleaseBlock(State.InfoText);
    ReleaseBlock(State.MessageBuffer);
    ReleaseBlock(State.LoadedMessages);
    if (State.ShellLibrary != NULL)
        FreeLibrary(State.ShellLibrary);
}

int RunProgram(HINSTANCE instance, char *tail)
{
    PrepareHelvFont();
    State.WaitCursor = LoadCursorA(NULL, IDC_WAIT);
    State.ArrowCursor = LoadCursorA(NULL, IDC_ARROW);
    EnterOwnFolder();
    State.ModuleInstance = instance;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DWORD version = GetVersion();
    LoadShellEntries();

    // The program cannot run without these; a failed allocation leaves the
    // process nothing to show a message with, so it ends quietly.
    State.CustomCaption = AllocateZeroedBlock(SIZE_CAPTION_BLOCK);
    State.InfoText = AllocateZeroedBlock(SIZE_INFO_BLOCK);
    State.MessageBuffer = AllocateZeroedBlock(SIZE_MESSAGE_BUFFER);
    if (State.CustomCaption == NULL || State.InfoText == NULL || State.MessageBuffer == NULL)
        return 0;

    GetModuleFileNameA(NULL, State.OwnPath, SIZE_OWN_PATH_QUERY);
    ExpandLongFileName(State.OwnPath);

    RecoveryContext startupPoint;
    if (ARM_RECOVERY_POINT(startupPoint))
        return 0;

    PrepareArchive();
    if (!VerifyEntryPoint()) {
        ShowStartupBox(LookUpMessage(MSG_DAMAGED), MB_OK | MB_ICONHAND);
        return 0;
    }
    if (IsInfoRequested(tail)) {
        ShowStartupBox(State.InfoText, MB_OK);
        return 0;
    }

    State.BrowseAllowed = 0;
    DWORD major = version & VERSION_MAJOR_MASK;
    if ((version & VERSION_NOT_NT) && major < VERSION_MAJOR_BROWSE) {
        ShowStartupBox(LookUpMessage(MSG_OLD_WINDOWS), MB_OK);
        return 0;
    }
    if (major >= VERSION_MAJOR_BROWSE)
        State.BrowseAllowed = 1;

    if (ConfigBlock.BuiltMarker == 0) {
        ShowStartupBox(LookUpMessage(MSG_INCOMPLETE), MB_OK | MB_ICONHAND);
        return 0;
    }

    State.OverwriteWithoutPrompt = (ConfigBlock.OptionFlags & OPT_OVERWRITE_WITHOUT_PROMPT) ? 1 : 0;
    State.Encrypted = (ConfigBlock.OptionFlags & OPT_ENCRYPTED) ? 1 : 0;
    RegisterMeterClass(instance);
    if (State.StartupPrompt != NULL && !ShowStartupPrompt())
        return 0;
    if (ConfigBlock.OptionFlags & OPT_AUTO_MODE)
        State.AutoMode = 1;
    ApplyCommandLine(tail);

    RunMainDialog();
    // A fatal error inside the dialog's handlers, outside a run, ended the
    // dialog on its way to the start-up point: the program ends at once.
    if (State.StartupReturnPending)
        return 0;

    ReleaseStartupResources();
    return 0;
}
