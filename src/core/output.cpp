// Entry data and output files: the decoder's chunk sink.
#include "core/output.h"

// Called whenever ChunkFill reaches SIZE_CHUNK. In memory mode the decoded
// bytes go on into the caller's block: only a new chunk is started, and
// OutputCursor stays where it is.
void WriteOutputChunk(void)
{
    if (State.MemoryTarget) {
        State.ChunkFill = 0;
        return;
    }
    // STAND-IN for file mode until output files are written: the chunk is
    // dropped. The real sink counts progress, runs the CRC, writes the
    // chunk to OutputHandle and lets the user abort before it starts the
    // next chunk.
    State.OutputCursor = State.OutputChunk;
    State.ChunkFill = 0;
}
