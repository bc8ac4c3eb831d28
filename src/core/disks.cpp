// Spanned sets: reading disk labels, asking for disks, opening volumes.
#include "core/disks.h"
#include "core/messages.h"
#include "core/recovery.h"

// The label's fixed start, compared in exact case.
static const char LABEL_PREFIX[] = "PKBACK#";
enum {
    SIZE_LABEL_PREFIX = sizeof LABEL_PREFIX - 1,
    SIZE_DRIVE_ROOT = 4,       // "A:\" and the NUL
    SIZE_VOLUME_EXTENSION = 4, // ".EXE" or ".ZIP"
    DECIMAL_BASE = 10,
};

static int IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the disk number out of a label: "PKBACK#", then anything, then the
// first blank or '.', then anything that is not a digit, then the number.
//
// Label notes: the separator is the first blank or '.' anywhere after the
// prefix, so "PKBACK#XY 7" is disk 7. A separator with no digit after it
// gives disk 0, which no request for a real disk matches, so the user is
// asked for the right one. The number is kept in 16 bits as it is read, so
// "65537" is disk 1 and "65535" reads as DISK_NO_LABEL.
static WORD ParseDiskLabel(const char *label)
{
    if (lstrlenA(label) < SIZE_LABEL_PREFIX ||
        CompareBytes(label, LABEL_PREFIX, SIZE_LABEL_PREFIX) != 0)
        return DISK_NO_LABEL;
    const char *cursor = label + SIZE_LABEL_PREFIX;
    while (*cursor != 0 && *cursor != ' ' && *cursor != '.')
        cursor++;
    if (*cursor == 0)
        return DISK_NO_LABEL;
    while (*cursor != 0 && !IsDecimalDigit(*cursor))
        cursor++;
    WORD number = 0;
    for (; IsDecimalDigit(*cursor); cursor++)
        number = (WORD)(number * DECIMAL_BASE + (*cursor - '0'));
    return number;
}

WORD ReadDiskNumber(const char *drive)
{
    char root[SIZE_DRIVE_ROOT]; // "A:\"
    lstrcpyA(root, drive);
    lstrcatA(root, "\\");
    char label[SIZE_VOLUME_LABEL];
    FillBytes(label, 0, sizeof label);
    if (!GetVolumeInformationA(root, label, sizeof label, NULL, NULL, NULL, NULL, 0))
        return DISK_NO_LABEL;
    label[SIZE_VOLUME_LABEL - 1] = 0;
    return ParseDiskLabel(label);
}

// Path notes: the last '.' is looked for in the whole path, not only in the
// file name, so a program named A:\NEW.DIR\SETUP has the volume A:\NEW.EXE.
// A path with no '.' at all has nothing to replace; the extension is then
// appended, which names the file a builder would have written beside it.
int BuildVolumePath(const char *ownPath, int exeVolumes, char *volumePath)
{
    int length = lstrlenA(ownPath);
    int stem = length;
    for (int index = 0; index < length; index++)
        if (ownPath[index] == '.')
            stem = index;
    if (stem + SIZE_VOLUME_EXTENSION > SIZE_MAX_PATH)
        return 1;
    CopyRange(volumePath, ownPath, (DWORD)stem);
    lstrcpyA(volumePath + stem, exeVolumes ? ".EXE" : ".ZIP");
    return 0;
}

// Asks until the disk in the drive has a label that names a disk, or the
// user takes the disk as it is (Ignore: the wanted number). Abort gives up.
static WORD ReadLabelOrAsk(const char *drive, WORD wanted)
{
    WORD number = ReadDiskNumber(drive);
    while (number == DISK_NO_LABEL) {
        wsprintfA(State.MessageBuffer, LookUpMessage(MSG_WRONG_LABEL), (int)wanted);
        int answer = MessageBoxA(State.MainDialogWindow, State.MessageBuffer,
                                 TEXT_PRODUCT_TITLE, MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
        if (answer == IDIGNORE)
            return wanted;
        if (answer != IDRETRY)
            AbortRun();
        number = ReadDiskNumber(drive);
    }
    return number;
}

// No volume stays open while the user changes disks, so the old one is
// closed first. CurrentDisk follows every label read, also a wrong one.
int SwitchToDisk(WORD wanted, int exeVolumes)
{
    if (State.ArchiveHandle != 0) {
        _lclose(State.ArchiveHandle);
        State.ArchiveHandle = 0;
    }
    char drive[SIZE_DRIVE_NAME] = {State.OwnPath[0], ':', 0};
    for (;;) {
        WORD number = ReadLabelOrAsk(drive, wanted);
        State.CurrentDisk = number;
        if (number == wanted)
            break;
        if (wanted == DISK_LAST)
            wsprintfA(State.MessageBuffer, LookUpMessage(MSG_INSERT_LAST_DISK), drive);
        else
            wsprintfA(State.MessageBuffer, LookUpMessage(MSG_INSERT_DISK), (int)wanted, drive);
        if (!AskOkCancel(State.MessageBuffer))
            AbortRun();
    }
    char volumePath[SIZE_PATH_BUFFER];
    if (BuildVolumePath(State.OwnPath, exeVolumes, volumePath) != 0)
        ReportHeaderCorrupt();
    HFILE volume = _lopen(volumePath, OF_READ | OF_SHARE_DENY_WRITE);
    if (volume == HFILE_ERROR)
        ReportHeaderCorrupt();
    State.ArchiveHandle = volume;
    return 0;
}
