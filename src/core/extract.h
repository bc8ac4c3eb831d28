// The extraction run and the archive walk.
#ifndef OMBRIX_CORE_EXTRACT_H
#define OMBRIX_CORE_EXTRACT_H

#include "core/state.h"

// Unzips every entry under its own recovery point: 0 when the walk ended
// normally, else RECOVERY_CANCELLED or RECOVERY_ABORTED.
int RunExtraction(void);

#endif
