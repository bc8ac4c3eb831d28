// Spanned sets: the volumes of an archive spread over removable disks.
//
// Each disk holds one volume file, named like the program's own file with
// the extension ".EXE" or ".ZIP", and carries a volume label "PKBACK#", a
// blank or '.', and the disk's number. SwitchToDisk is the one way to change
// volumes; it asks the user until the wanted disk is in the drive.
#ifndef OMBRIX_CORE_DISKS_H
#define OMBRIX_CORE_DISKS_H

#include "core/state.h"

enum {
    DISK_NO_LABEL = 0xFFFF, // the disk has no usable label
    DISK_LAST = 0,          // wanted number that stands for the last disk of a set
    SIZE_VOLUME_LABEL = 32, // the label as read: 31 characters and the NUL
    SIZE_DRIVE_NAME = 3,    // "A:" and the NUL
};

// Closes the current volume, has disk `wanted` put in the drive of OwnPath
// (DISK_LAST: the set's last disk) and opens its volume file, the .EXE one
// when `exeVolumes` is nonzero, else the .ZIP one, as ArchiveHandle at its
// first byte; CurrentDisk becomes `wanted`. Answers 0. Abort or Cancel at a
// prompt returns to the recovery point (AbortRun); a volume file that does
// not open ends in ReportHeaderCorrupt.
int SwitchToDisk(WORD wanted, int exeVolumes);

// The disk number in the label of the disk in `drive` ("A:"), or
// DISK_NO_LABEL.
WORD ReadDiskNumber(const char *drive);

// The volume path for `ownPath` into `volumePath` (SIZE_PATH_BUFFER bytes):
// everything from the path's last '.' replaced by ".EXE" (`exeVolumes`
// nonzero) or ".ZIP"; a path without any '.' gets the extension appended.
// Answers 0, or 1 when the result would not fit in SIZE_MAX_PATH characters.
int BuildVolumePath(const char *ownPath, int exeVolumes, char *volumePath);

#endif
