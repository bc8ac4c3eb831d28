// Stand-in for the message table until it is packed by the build: the texts
// that the user interface looks up, and no dialog template.
#include "core/messages.h"

static const char *StandInText(DWORD index)
{
    switch (index) {
    case MSG_INCOMPLETE:
        return "This is an incomplete self-extractor;\nplease re-create the file and try again.";
    case MSG_SETUP: return "Setup";
    case MSG_ABORT_QUESTION: return "Abort unzip operation?";
    case MSG_UNZIP_ABORTED: return "Unzip Aborted";
    case MSG_NO_FOLDER: return "No folder specified.";
    case MSG_FILES_UNZIPPED: return "%d file(s) unzipped successfully";
    case MSG_INTRO:
        return "To unzip all files in %s to the specified folder press the Unzip button.";
    case MSG_UNZIPPING: return "Unzipping %s";
    case MSG_ABOUT: return "Ombrix Self-Extractor";
    case MSG_BROWSE_TITLE: return "Unzip to Folder:";
    case MSG_TEMP: return "TEMP";
    case MSG_THIS_FILE: return "this self-extractor file";
    default: return "";
    }
}

void LoadMessageTable(void) {}

const char *LookUpMessage(DWORD index)
{
    return StandInText(index);
}
