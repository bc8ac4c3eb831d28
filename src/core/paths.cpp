// Output paths, folders and the overwrite question, and the path routines.
//
// Path building is plain string logic on 8-bit strings; only the probe, the
// folder creation, the current folder and the drive test go to the file
// system. A slash and a backslash both separate components wherever a path
// is taken apart.
//
// Entry names come from the archive, that is from outside. Joined behind the
// destination folder, a name could still reach out of it: a ".." component
// climbs out, a name that is rooted or UNC after its one dropped separator
// stands on its own, a colon makes a drive, a device ("COM1:") or a data
// stream ("a.txt:hidden") of it, and a reserved device name (CON, NUL,
// COM1 ...) opens a device in any folder. No such entry is ever joined,
// created or written: it ends the run with MSG_UNSAFE_NAME. The test splits
// at every separator byte, also at a double-byte character's trail byte,
// which only ever finds more components than Windows does.
#include "core/config.h"
#include "core/devices.h"
#include "core/messages.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "ui/ui.h"

enum {
    SIZE_JOIN_BUFFER = 520,     // a folder of SIZE_MAX_PATH, a separator, a name of 200
    SIZE_QUESTION_BUFFER = 320, // the overwrite question with an output path
    SIZE_DRIVE_ROOT = 4,        // "C:\" and its NUL
    SIZE_DEVICE_NAME = 8,       // the longest reserved device name and its NUL
    DRIVE_TYPE_USABLE = 2,      // GetDriveTypeA: removable and up
};

static int IsSeparator(char character)
{
    return character == '/' || character == '\\';
}

// A component made of dots and blanks with at least two dots: "..", and the
// forms that some Windows versions also take for a parent ("...", ".. ").
static int IsParentLike(const char *component, int length)
{
    int dots = 0;
    for (int index = 0; index < length; index++) {
        if (component[index] == '.')
            dots++;
        else if (component[index] != ' ')
            return 0;
    }
    return dots >= 2;
}

// A component that Windows takes for a reserved device name: with its
// trailing dots and blanks dropped, its part before the first dot or colon,
// without trailing blanks, is one of the names ("nul.txt", "COM1 :", "aux.").
static int IsDeviceName(const char *component, int length)
{
    while (length > 0 && (component[length - 1] == '.' || component[length - 1] == ' '))
        length--;
    int baseLength = 0;
    while (baseLength < length && component[baseLength] != '.' && component[baseLength] != ':')
        baseLength++;
    while (baseLength > 0 && component[baseLength - 1] == ' ')
        baseLength--;
    if (baseLength == 0 || baseLength >= SIZE_DEVICE_NAME)
        return 0;
    char base[SIZE_DEVICE_NAME];
    CopyRange(base, component, baseLength);
    base[baseLength] = 0;
    for (const char *device : ReservedDeviceNames)
        if (lstrcmpiA(base, device) == 0)
            return 1;
    return 0;
}

// 0 when the name stays inside the destination folder wherever it is joined
// behind it, 1 when it could name something outside it.
static int IsUnsafeEntryName(const char *name)
{
    // A Windows file name never holds a colon: in a path one only follows a
    // drive letter, and elsewhere it names a device ("COM1:") or an alternate
    // data stream ("a.txt:hidden").
    for (const char *cursor = name; *cursor != 0; cursor++)
        if (*cursor == ':')
            return 1;
    const char *rest = IsSeparator(name[0]) ? name + 1 : name;
    if (IsSeparator(rest[0]))
        return 1; // rooted or UNC even after the one separator dropped
    const char *component = rest;
    for (const char *cursor = rest;; cursor++) {
        if (*cursor != 0 && !IsSeparator(*cursor))
            continue;
        int length = (int)(cursor - component);
        if (IsParentLike(component, length) || IsDeviceName(component, length))
            return 1;
        if (*cursor == 0)
            return 0;
        component = cursor + 1;
    }
}

// Ends the run for an entry whose name could reach outside the folder.
[[noreturn]] static void ReportUnsafeName(void)
{
    wsprintfA(State.MessageBuffer, LookUpMessage(MSG_UNSAFE_NAME), State.DisplayName);
    ReportFatal(State.MessageBuffer);
}

static void ReportNameTooLong(void)
{
    ReportFatal(LookUpMessage(MSG_NAME_TOO_LONG));
}

int BuildOutputPath(void)
{
    // An empty name would become the destination folder itself.
    if (State.EntryPath[0] == 0 || IsUnsafeEntryName(State.EntryPath))
        ReportUnsafeName();
    if (State.DestinationFolder[0] != 0) {
        char joined[SIZE_JOIN_BUFFER];
        lstrcpyA(joined, State.DestinationFolder);
        EnsureTrailingSeparator(joined);
        // One leading separator goes; a second one stays.
        const char *name = State.EntryPath;
        if (IsSeparator(name[0]))
            name++;
        lstrcatA(joined, name);
        if (lstrlenA(joined) > SIZE_MAX_PATH)
            ReportNameTooLong();
        lstrcpyA(State.EntryPath, joined);
    }
    for (char *cursor = State.EntryPath; *cursor != 0; cursor++)
        if (*cursor == '/')
            *cursor = '\\';
    return 1;
}

// The position behind a UNC path's server and share ("\\srv\pub"), or the
// path itself when it is not UNC. Neither is ever probed or created.
static char *SkipUncStart(char *path)
{
    if (!IsSeparator(path[0]) || !IsSeparator(path[1]))
        return path;
    char *cursor = path + 2;
    while (*cursor != 0 && !IsSeparator(*cursor))
        cursor++; // the server
    if (*cursor == 0)
        return cursor;
    cursor++;
    while (*cursor != 0 && !IsSeparator(*cursor))
        cursor++; // the share
    return cursor;
}

int MakeOutputFolders(void)
{
    char working[SIZE_JOIN_BUFFER];
    int nameLength = lstrlenA(State.EntryPath);
    if (nameLength > 0 && IsSeparator(State.EntryPath[nameLength - 1])) {
        // A folder entry's raw name, joined as it is, slashes and all.
        if (IsUnsafeEntryName(State.EntryPath))
            ReportUnsafeName();
        lstrcpyA(working, State.DestinationFolder);
        int folderLength = lstrlenA(working);
        if (folderLength > 0 && !IsSeparator(working[folderLength - 1]))
            lstrcatA(working, "\\");
        lstrcatA(working, State.EntryPath);
        if (lstrlenA(working) > SIZE_MAX_PATH)
            ReportNameTooLong();
    } else {
        lstrcpyA(working, State.EntryPath);
    }

    if (working[0] != 0 && working[1] == ':' && !IsDriveValid(working)) {
        working[1] = 0; // the drive letter alone
        wsprintfA(State.MessageBuffer, LookUpMessage(MSG_BAD_DRIVE), working);
        ReportFatal(State.MessageBuffer);
    }

    char *cursor = SkipUncStart(working);
    if (IsSeparator(*cursor))
        cursor++; // the separator behind the share, or the root's
    // A folder entry's path ends in a separator, so its last component is
    // created too; a file's own name never is.
    char *end = FindFileNamePart(working);
    for (; cursor < end; cursor++) {
        if (!IsSeparator(*cursor))
            continue;
        char separator = *cursor;
        *cursor = 0;
        int cutLength = (int)(cursor - working);
        int bareDrive = cutLength == 2 && working[1] == ':';
        if (ProbePath(working, nullptr) != 0 && !bareDrive && MakeFolder(working) != 0) {
            wsprintfA(State.MessageBuffer, LookUpMessage(MSG_FOLDER_ERROR), working);
            ReportFatal(State.MessageBuffer);
        }
        *cursor = separator;
    }
    return 1;
}

int ConfirmOverwrite(void)
{
    if (State.OverwriteWithoutPrompt)
        return 1;
    if (ProbePath(State.EntryPath, nullptr) != 0)
        return 1;
    if (State.MeterVisible) {
        // Shows the progress so far while the question waits.
        SendProgressToMeter();
        RepaintMeter();
    }
    lstrcpyA(State.DisplayName, State.EntryPath);
    char question[SIZE_QUESTION_BUFFER];
    wsprintfA(question, LookUpMessage(MSG_OVERWRITE_QUESTION), State.DisplayName);
    int answer =
        MessageBoxA(State.MainDialogWindow, question, TEXT_PRODUCT_TITLE, MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        ReturnToRecoveryPoint(RECOVERY_CANCELLED);
    return answer == IDYES ? 1 : 0;
}

int IsDriveValid(const char *path)
{
    char root[SIZE_DRIVE_ROOT] = {path[0], ':', '\\', 0};
    return GetDriveTypeA(root) >= DRIVE_TYPE_USABLE ? 1 : 0;
}

int ProbePath(const char *path, DWORD *folderFlag)
{
    // Windows finds nothing for a name ending in a separator; say so
    // without asking, whatever the file system would answer.
    int length = lstrlenA(path);
    if (length > 0 && IsSeparator(path[length - 1]))
        return 1;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    FindClose(search);
    if (folderFlag != nullptr && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        *folderFlag = PROBE_FOLDER;
    return 0;
}

char *QueryCurrentFolder(char *buffer, DWORD size)
{
    GetCurrentDirectoryA(size, buffer);
    return buffer;
}

int MakeFolder(const char *path)
{
    return CreateDirectoryA(path, NULL) ? 0 : 1;
}

void TrimTrailingBackslash(char *path)
{
    int length = lstrlenA(path);
    if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' &&
        path[length - 2] != ':')
        path[length - 1] = 0;
}

void EnsureTrailingSeparator(char *path)
{
    int length = lstrlenA(path);
    if (length > 0 && IsSeparator(path[length - 1]))
        return;
    path[length] = '\\';
    path[length + 1] = 0;
}

char *FindFileNamePart(char *path)
{
    for (int index = lstrlenA(path) - 1; index >= 1; index--)
        if (IsSeparator(path[index]))
            return path + index + 1;
    return path;
}
