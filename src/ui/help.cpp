// Help and launching the archiver.
//
// Help shows a fixed text about the dialog. Run Ombrix opens this very file in
// the archiver product, which is installed separately: a self-extracting file
// is an ordinary ZIP archive too. The archiver is found through its open
// command in the registry.
#include "ui/help.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/state.h"

static const char TEXT_ARCHIVER_KEY[] = "ombrix\\shell\\open\\command";
static const char TEXT_ZIP_EXTENSION[] = "zip";

enum {
    // The help text with the longest name: the text, whose "%s" is 2 of the
    // SIZE_MESSAGE_BUFFER - 1 characters it may have, and a name of up to
    // SIZE_MAX_PATH characters.
    SIZE_HELP_BUFFER = SIZE_MESSAGE_BUFFER + SIZE_MAX_PATH,
    SIZE_PLACEHOLDER = 2,          // "%s"
    SIZE_REGISTRY_VALUE_QUERY = 261, // SIZE_MAX_PATH characters and the NUL
    SIZE_EXTENSION = 3,            // the letters replaced by "zip"
    SIZE_LAUNCH_BUFFER = 1480,     // LaunchCommand's copy of command and arguments
    EXEC_STARTED_ABOVE = 31,       // WinExec: larger values mean started
};

// The help text names the file without its folder. The stored text is 261
// characters with its "%s", so a name of 240 characters already fills 499
// characters: the text is formatted into a buffer of its own that holds the
// longest possible name whole, rather than into the 500 bytes of
// MessageBuffer. A name that still would not fit (only with a longer text
// than the stored one) is cut.
void ShowHelp(void)
{
    char text[SIZE_HELP_BUFFER];
    char name[SIZE_PATH_BUFFER];
    const char *format = LookUpMessage(MSG_HELP);
    int room = (SIZE_HELP_BUFFER - 1) - (lstrlenA(format) - SIZE_PLACEHOLDER);
    if (room < 1)
        room = 1;
    if (room > SIZE_PATH_BUFFER)
        room = SIZE_PATH_BUFFER;
    lstrcpynA(name, FindFileNamePart(State.OwnPath), room); // room counts the NUL
    wsprintfA(text, format, name);
    MessageBoxA(State.MainDialogWindow, text, TEXT_PRODUCT_TITLE, MB_OK);
}

// The command keeps the value up to and including its first blank (usually the
// end of the archiver's path, before a placeholder for the document), or the
// whole value and one added blank; the program's path follows in double
// quotes. A Windows file name can't hold a double quote, so the path stays one
// argument whatever its blanks and can't add anything to the command.
//
// A value that starts with a double quote names its program in quotes, as
// programs under "C:\Program Files" register themselves: the program part runs
// to the closing quote, which it keeps, and one blank follows it. Without a
// closing quote the value is taken as any other.
//
// For a set spanned over disks whose further volumes are .ZIP files, the
// archiver is given the .ZIP volume beside this file: the last three letters
// of the path become "zip". Only letters of the path itself are replaced.
void BuildArchiverCommand(const char *value, char *command)
{
    int kept = 0;
    if (value[0] == '"') {
        kept = 1;
        while (kept < SIZE_MAX_PATH && value[kept] != 0 && value[kept] != '"')
            kept++;
        if (kept < SIZE_MAX_PATH && value[kept] == '"')
            kept++; // the closing quote stays
        else
            kept = 0;
    }
    if (kept == 0)
        while (value[kept] != 0 && value[kept] != ' ' && kept < SIZE_MAX_PATH)
            kept++;
    CopyRange(command, value, kept);
    command[kept++] = ' '; // the value's own blank, or the added one
    command[kept++] = '"';
    int pathLength = lstrlenA(State.OwnPath);
    if (pathLength > SIZE_MAX_PATH)
        pathLength = SIZE_MAX_PATH;
    CopyRange(command + kept, State.OwnPath, pathLength);
    DWORD options = ConfigBlock.OptionFlags;
    if ((options & OPT_SPANNED) && !(options & OPT_EXE_VOLUMES) && pathLength >= SIZE_EXTENSION)
        CopyRange(command + kept + pathLength - SIZE_EXTENSION, TEXT_ZIP_EXTENSION,
                  SIZE_EXTENSION);
    kept += pathLength;
    command[kept++] = '"';
    command[kept] = 0;
}

int LaunchArchiver(void)
{
    char value[SIZE_PATH_BUFFER];
    char command[SIZE_ARCHIVER_COMMAND];
    FillBytes(value, 0, sizeof value);

    // Shift held: the user asks not to use the archiver, whether it is there
    // or not.
    int found = 0;
    if (GetKeyState(VK_SHIFT) >= 0) {
        LONG size = SIZE_REGISTRY_VALUE_QUERY;
        // A longer value does not fit and counts as not found.
        found = RegQueryValueA(HKEY_CLASSES_ROOT, TEXT_ARCHIVER_KEY, value, &size) ==
                ERROR_SUCCESS;
    }
    if (!found) {
        MessageBoxA(State.MainDialogWindow, LookUpMessage(MSG_NO_ARCHIVER), TEXT_PRODUCT_TITLE,
                    MB_OK);
        return 0;
    }
    value[SIZE_MAX_PATH] = 0; // a value stored without its NUL ends here
    BuildArchiverCommand(value, command);
    return LaunchCommand(command, "") > EXEC_STARTED_ABOVE ? 1 : 0;
}

// A command longer than the buffer is not run; the answer is then 0, as
// WinExec gives when it runs out of memory.
UINT LaunchCommand(const char *commandLine, const char *arguments)
{
    int commandLength = lstrlenA(commandLine);
    int argumentsLength = lstrlenA(arguments);
    if (commandLength + 1 + argumentsLength >= SIZE_LAUNCH_BUFFER)
        return 0;
    HLOCAL block = LocalAlloc(LMEM_FIXED, SIZE_LAUNCH_BUFFER);
    if (block == NULL)
        return 0;
    char *line = (char *)block;
    lstrcpyA(line, commandLine);
    if (argumentsLength != 0) {
        lstrcatA(line, " ");
        lstrcatA(line, arguments);
    }
    UINT result = WinExec(line, SW_SHOWNORMAL);
    LocalFree(block);
    return result;
}
