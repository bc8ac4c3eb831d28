// Entry data and output files.
#ifndef OMBRIX_CORE_OUTPUT_H
#define OMBRIX_CORE_OUTPUT_H

#include "core/state.h"

// Writes the current file entry to its output path in EntryPath: creates the
// file, moves the entry's remaining CompressedSize bytes of data into it
// (copied or inflated), stamps it with the entry's date and time, closes it
// and compares its CRC-32. Fatal errors do not return.
void ExtractEntryData(void);

// The decoder's chunk sink, called each time ChunkFill reaches SIZE_CHUNK:
// counts the chunk, reports progress every SIZE_PROGRESS_STEP bytes of the
// run, adds it to the CRC, writes it and polls for an abort. In memory mode
// it only starts a new chunk.
void WriteOutputChunk(void);

// After a write that returned `count`: MSG_WRITE_ERROR unless the whole
// chunk (ChunkFill bytes) went out, then an abort when the user asks for it.
void CheckWriteAndPoll(UINT count);

// BytesWritten as a percentage of the archive's TotalUncompressedSize, the
// fraction dropped, not limited to 100; 0 for an empty archive.
DWORD ProgressPercentage(void);
// Sends the progress percentage to the meter (METER_SET_POSITION).
void SendProgressToMeter(void);
// Invalidates the meter's whole area without erasing and repaints the main
// dialog at once.
void RepaintMeter(void);

// Gives the file the DOS date and time, read as local time, as its creation,
// last-access and last-write time. A date that the system refuses (a day its
// month does not have) leaves the file's times alone.
void ApplyDosFileTime(HFILE file, WORD dosDate, WORD dosTime);

#endif
