// The destination folder: the default that the main dialog proposes, and the
// test that refuses a folder name the extraction could not handle.
//
// The default is the folder named by TMP, else by TEMP, else the TEMP
// subfolder of the Windows folder (created when missing). A variable's
// folder is taken as it is: when it does not exist, the first entry
// extracted creates it together with its own folders.
#include "core/messages.h"
#include "core/paths.h"
#include "core/state.h"
#include "ui/ui.h"

enum {
    SIZE_ENVIRONMENT_QUERY = SIZE_MAX_PATH + 1, // a value of SIZE_MAX_PATH characters and its NUL
    SIZE_WINDOWS_FOLDER_QUERY = 250,            // leaves room for "\TEMP" in a path buffer
};

// Format notes: on a double-byte code page (Japanese, Chinese, Korean) the
// second byte of a character may carry the code of '\\' or '/'. The path
// routines split names at those bytes, so such a name would be cut in the
// middle of a character: it is refused. CharNextA steps over a whole
// character of the system's ANSI code page; on a single-byte code page every
// step is one byte and nothing is refused.
int HasUnsupportedCharacters(const char *name)
{
    if (name == NULL)
        return 0;
    const char *cursor = name;
    while (*cursor != 0) {
        const char *next = CharNextA(cursor);
        if (next - cursor > 1) {
            if (cursor[0] == '\\' || cursor[0] == '/' || cursor[1] == '\\' || cursor[1] == '/')
                return 1;
        }
        if (next == cursor) // CharNextA does not move past a NUL; never loop
            break;
        cursor = next;
    }
    return 0;
}

DWORD ReadEnvironmentVariable(const char *name, char *buffer, DWORD size)
{
    return GetEnvironmentVariableA(name, buffer, size);
}

// A value that does not fit the query (more than SIZE_MAX_PATH characters)
// makes GetEnvironmentVariableA answer the size it would need and leave the
// buffer as it was: such a variable counts as unusable, like an unset one,
// and the next candidate is tried.
int TryEnvironmentFolder(const char *name, char *buffer)
{
    buffer[0] = 0;
    DWORD length = ReadEnvironmentVariable(name, buffer, SIZE_ENVIRONMENT_QUERY);
    if (length == 0 || length >= SIZE_ENVIRONMENT_QUERY) {
        buffer[0] = 0;
        return 0;
    }
    if (buffer[0] == 0 || HasUnsupportedCharacters(buffer))
        return 0;
    return 1;
}

int EnsureTempSubfolder(char *buffer)
{
    EnsureTrailingSeparator(buffer);
    lstrcatA(buffer, LookUpMessage(MSG_TEMP));
    DWORD attributes = 0;
    if (ProbePath(buffer, &attributes) != 0)
        return MakeFolder(buffer) == 0 ? 1 : 0;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// A Windows folder of 250 characters or more makes GetWindowsDirectoryA
// answer the size it would need without filling the buffer: that candidate
// is unusable.
int TryWindowsTempFolder(char *buffer)
{
    buffer[0] = 0;
    UINT length = GetWindowsDirectoryA(buffer, SIZE_WINDOWS_FOLDER_QUERY);
    if (length == 0 || length >= SIZE_WINDOWS_FOLDER_QUERY) {
        buffer[0] = 0;
        return 0;
    }
    if (!EnsureTempSubfolder(buffer))
        return 0;
    if (HasUnsupportedCharacters(buffer))
        return 0;
    return 1;
}

int ChooseDefaultFolder(char *output)
{
    char folder[SIZE_PATH_BUFFER]; // the candidate under test
    if (!TryEnvironmentFolder("TMP", folder) && !TryEnvironmentFolder("TEMP", folder) &&
        !TryWindowsTempFolder(folder))
        return 0;
    TrimTrailingBackslash(folder);
    lstrcpyA(output, folder);
    return 1;
}
