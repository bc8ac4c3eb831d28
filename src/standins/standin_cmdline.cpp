// Stand-in for the command line until it is built.
#include "core/cmdline.h"
#include "core/state.h"

int IsInfoRequested(const char *tail)
{
    for (; *tail != 0; tail++)
        if (CompareBytes(tail, "-info", 5) == 0)
            return 1;
    return 0;
}

void ApplyCommandLine(char *) {}
