// Spanned-disk volumes: changing the disk that the archive is read from.
#ifndef OMBRIX_CORE_DISKS_H
#define OMBRIX_CORE_DISKS_H

#include "core/state.h"

// Has disk `wanted` put in the drive and reopens ArchiveHandle on its volume
// file: OwnPath with its extension replaced by ".EXE" when `exeVolumes` is
// nonzero, else by ".ZIP". Abort or Cancel at its prompt returns to the
// active recovery point.
void SwitchToDisk(WORD wanted, int exeVolumes);

#endif
