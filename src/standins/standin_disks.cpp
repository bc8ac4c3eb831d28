// Stand-in for spanned-disk volumes until they are built: no prompts; the
// volume file beside the program is opened as if the right disk were in.
#include "core/disks.h"
#include "core/recovery.h"

int SwitchToDisk(WORD wanted, int exeVolumes)
{
    if (State.ArchiveHandle != 0) {
        _lclose(State.ArchiveHandle);
        State.ArchiveHandle = 0;
    }
    char volume[SIZE_PATH_BUFFER];
    lstrcpyA(volume, State.OwnPath);
    char *dot = volume + lstrlenA(volume);
    for (char *cursor = volume; *cursor != 0; cursor++)
        if (*cursor == '.')
            dot = cursor;
    lstrcpyA(dot, exeVolumes ? ".EXE" : ".ZIP");
    HFILE file = _lopen(volume, OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR)
        ReportHeaderCorrupt();
    State.ArchiveHandle = file;
    State.CurrentDisk = wanted;
    return 0;
}
