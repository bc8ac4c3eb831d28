// Help and the archiver: the main dialog's Help and Run Ombrix buttons.
#ifndef OMBRIX_UI_HELP_H
#define OMBRIX_UI_HELP_H

#include "core/state.h"

enum {
    // The archiver's command: the kept part of the registry value (at most
    // SIZE_MAX_PATH characters), one added blank, OwnPath in two double
    // quotes, and the NUL.
    SIZE_ARCHIVER_COMMAND = SIZE_MAX_PATH + 1 + 1 + SIZE_MAX_PATH + 1 + 1,
};

// Shows the help text, with the program's file name, in a message box owned
// by the main dialog. The dialog stays.
void ShowHelp(void);

// Starts the archiver on the program's own file, through the open command
// registered under HKEY_CLASSES_ROOT "ombrix\shell\open\command". Answers 1
// when it started (the main dialog then ends), else 0. With Shift held, or
// without a registered command, shows MSG_NO_ARCHIVER and answers 0; a failed
// start shows nothing.
int LaunchArchiver(void);

// Runs `commandLine`, with `arguments` after one blank when they are not
// empty, through WinExec; answers WinExec's result (above 31: started).
UINT LaunchCommand(const char *commandLine, const char *arguments);

// Builds the archiver's command from the registry value `value` (at most
// SIZE_MAX_PATH characters) into `command` (SIZE_ARCHIVER_COMMAND bytes).
void BuildArchiverCommand(const char *value, char *command);

#endif
