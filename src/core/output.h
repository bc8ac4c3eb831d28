// Entry data and output files.
#ifndef OMBRIX_CORE_OUTPUT_H
#define OMBRIX_CORE_OUTPUT_H

#include "core/state.h"

// The decoder's chunk sink, called each time ChunkFill reaches SIZE_CHUNK.
// In memory mode it only starts a new chunk.
void WriteOutputChunk(void);

#endif
