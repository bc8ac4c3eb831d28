// Stand-in for the status line and the pump of a run until they are built.
#include "ui/ui.h"

HCURSOR SelectCursor(HCURSOR cursor)
{
    return SetCursor(cursor);
}

void ShowStatusText(void) {}

int PollForAbort(void)
{
    return 0;
}
