// Stand-in for the message table until it is packed by the build.
#include "core/messages.h"

static const char *const StandInTexts[MSG_ENTRY_COUNT] = {
    "This is an incomplete self-extractor;\nplease re-create the file and try again.",
};

void LoadMessageTable(void) {}

const char *LookUpMessage(DWORD index)
{
    const char *text = StandInTexts[index];
    return text != 0 ? text : "";
}
