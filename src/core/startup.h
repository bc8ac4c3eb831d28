// Start-up: the process entry and the main routine.
#ifndef OMBRIX_CORE_STARTUP_H
#define OMBRIX_CORE_STARTUP_H

#include "core/state.h"

// The process entry point: ends the process with RunProgram's result.
extern "C" void WINAPI StartProgram(void);
// The position of the command tail behind the program's name in `line`.
char *FindCommandTail(char *line);
// The main routine; always answers 0.
int RunProgram(HINSTANCE instance, char *tail);
// Replaces the path's last component with its long form, in place.
void ExpandLongFileName(char *path);

#endif
