// Stand-in for the spanned-disk volumes until they are built: set-up of a
// spanned set keeps reading the program's own file.
#include "core/disks.h"

void SwitchToDisk(WORD, int) {}
