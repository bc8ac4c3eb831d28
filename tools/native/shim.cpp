// The native stand-ins for the platform and for the neighbours of the codec
// and the byte source: allocation through malloc, the old file calls through
// POSIX, fatal reports that record their text and return to the recovery
// point, and a chunk sink that keeps what it receives.
#include "tools/native/shim.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "codec/codec.h"
#include "core/disks.h"
#include "core/output.h"
#include "core/recovery.h"

ExtractionState State = {};

namespace native {
long LiveAllocations;
long AllocationCalls;
long FailAllocationNumber;
std::string LastFatalText;
int LastReadErrorCode;
std::vector<BYTE> SinkBytes;
long SinkChunks;
std::vector<std::string> VolumePaths;
std::vector<WORD> DisksAsked;

void ResetShim()
{
    AllocationCalls = 0;
    FailAllocationNumber = 0;
    LastFatalText.clear();
    LastReadErrorCode = 0;
    SinkBytes.clear();
    SinkChunks = 0;
    VolumePaths.clear();
    DisksAsked.clear();
}
} // namespace native

HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    native::AllocationCalls++;
    if (native::FailAllocationNumber > 0 && --native::FailAllocationNumber == 0)
        return 0;
    void *block = (flags & LMEM_ZEROINIT) ? calloc(bytes, 1) : malloc(bytes);
    if (block != 0)
        native::LiveAllocations++;
    return block;
}

HLOCAL LocalFree(HLOCAL block)
{
    if (block != 0) {
        native::LiveAllocations--;
        free(block);
    }
    return 0;
}

HFILE _lopen(const char *path, int)
{
    int file = open(path, O_RDONLY);
    return file < 0 ? HFILE_ERROR : file;
}

UINT _lread(HFILE file, void *buffer, UINT count)
{
    ssize_t got = read(file, buffer, count);
    return got < 0 ? (UINT)HFILE_ERROR : (UINT)got;
}

HFILE _lclose(HFILE file)
{
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

void ReturnToRecoveryPoint(int code)
{
    if (State.RecoveryPoint == 0) {
        fprintf(stderr, "fatal without a recovery point: %s\n", native::LastFatalText.c_str());
        abort();
    }
    State.RecoveryCode = code;
    __builtin_longjmp(State.RecoveryPoint->Jump, 1);
}

void ReportFatal(const char *text)
{
    native::LastFatalText = text;
    ReturnToRecoveryPoint(RECOVERY_ABORTED);
}

void ReportHeaderCorrupt(void)
{
    ReportFatal(TEXT_HEADER_CORRUPT);
}

void ReportReadError(int code)
{
    native::LastReadErrorCode = code;
    ReportFatal("read error");
}

// The right disk is always in the drive: the volume file of disk `wanted`
// is opened from VolumePaths, or the set-up text reports a missing one.
int SwitchToDisk(WORD wanted, int)
{
    native::DisksAsked.push_back(wanted);
    if (State.ArchiveHandle != 0)
        _lclose(State.ArchiveHandle);
    State.ArchiveHandle = 0;
    if (wanted < 1 || wanted > native::VolumePaths.size())
        ReportHeaderCorrupt();
    HFILE volume = _lopen(native::VolumePaths[wanted - 1].c_str(), 0);
    if (volume == HFILE_ERROR)
        ReportHeaderCorrupt();
    State.ArchiveHandle = volume;
    State.CurrentDisk = wanted;
    return 0;
}

void AbortRun(void)
{
    ReturnToRecoveryPoint(RECOVERY_ABORTED);
}

const char TEXT_HEADER_CORRUPT[] =
    "Ombrix Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

// The sink: memory mode as in the program; file mode keeps the chunk and
// runs the CRC over it, as the program's sink does before writing it.
void WriteOutputChunk(void)
{
    if (State.MemoryTarget) {
        State.ChunkFill = 0;
        return;
    }
    AccumulateCrc(State.OutputChunk, State.ChunkFill);
    native::SinkBytes.insert(native::SinkBytes.end(), State.OutputChunk,
                             State.OutputChunk + State.ChunkFill);
    native::SinkChunks++;
    State.OutputCursor = State.OutputChunk;
    State.ChunkFill = 0;
}
