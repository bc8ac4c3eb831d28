// What the native build of the codec lets its tests, fuzzer and benchmark
// see and steer: allocation counts and failures, fatal texts, and the chunks
// that the decoder hands to the sink in file mode.
#ifndef OMBRIX_NATIVE_SHIM_H
#define OMBRIX_NATIVE_SHIM_H

#include <string>
#include <vector>

#include "core/state.h"

namespace native {

// LocalAlloc blocks not yet released.
extern long LiveAllocations;
// LocalAlloc calls made since the last reset.
extern long AllocationCalls;
// When positive, the LocalAlloc call with this number (1 for the next one)
// fails; 0 lets every call succeed.
extern long FailAllocationNumber;
// The text of the last fatal report ("" when none), and its read-error code.
extern std::string LastFatalText;
extern int LastReadErrorCode;
// File mode: every chunk the sink received, in order, and their count.
extern std::vector<BYTE> SinkBytes;
extern long SinkChunks;

// Spanned sets: the volume file of disk N is VolumePaths[N - 1]; every
// disk asked for, in order.
extern std::vector<std::string> VolumePaths;
extern std::vector<WORD> DisksAsked;

// Forgets counts, texts, sink contents, volumes and disks asked for.
void ResetShim();

} // namespace native

#endif
