// Spanned-disk volumes: asking for a disk and opening its volume file.
#ifndef OMBRIX_CORE_DISKS_H
#define OMBRIX_CORE_DISKS_H

#include <windows.h>

// Closes the current volume, has the user put disk `wanted` in the drive and
// opens its volume file (".EXE" when `exeVolumes` is nonzero, else ".ZIP") as
// ArchiveHandle at its first byte; CurrentDisk becomes `wanted`. Answers 0.
// Does not return when the user gives up or the volume cannot be opened.
int SwitchToDisk(WORD wanted, int exeVolumes);

#endif
