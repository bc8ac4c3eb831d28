// Stand-in for the message table until it is packed by the build: the texts
// that the user interface looks up, and no dialog template.
#include "core/messages.h"

static const char *StandInText(DWORD index)
{
    switch (index) {
    case MSG_INCOMPLETE:
        return "This is an incomplete self-extractor;\nplease re-create the file and try again.";
    case MSG_NOAUTO: return "NOAUTO";
    case MSG_SETUP: return "Setup";
    case MSG_AUTO: return "AUTO";
    case MSG_ABORT_QUESTION: return "Abort unzip operation?";
    case MSG_UNZIP_ABORTED: return "Unzip Aborted";
    case MSG_NO_FOLDER: return "No folder specified.";
    case MSG_FILES_UNZIPPED: return "%d file(s) unzipped successfully";
    case MSG_INTRO:
        return "To unzip all files in %s to the specified folder press the Unzip button.";
    case MSG_NO_ARCHIVER: return "Ombrix is not installed on this system.";
    case MSG_UNZIPPING: return "Unzipping %s";
    case MSG_HELP:
        return "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to "
               "the folder specified in the \"Unzip To Folder\" field. This folder will be "
               "created if it does not exist.\n\nYou can also unzip this file with a standard "
               "zip utility like Ombrix or PKUNZIP.";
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
