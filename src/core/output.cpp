// Entry data and output files.
//
// One file entry goes to disk in a fixed order: create, data in chunks of
// SIZE_CHUNK bytes (each counted, reported every SIZE_PROGRESS_STEP bytes,
// added to the CRC, written, then the message pump), count the file, the last
// partial chunk (CRC, write, pump; never counted), time stamp, close, CRC
// comparison. The last chunk never passes through the sink, so BytesWritten
// grows by whole chunks only.
#include "codec/codec.h"
#include "core/config.h"
#include "core/extract.h"
#include "core/input.h"
#include "core/messages.h"
#include "core/output.h"
#include "core/recovery.h"
#include "ui/ui.h"

enum {
    CRC_START = 0xFFFFFFFF, // the register before the first byte of an entry
    PERCENT_WHOLE = 100,    // the percentage of a complete run
    METER_VALUE_MASK = 0xFFFF, // the meter takes the low 16 bits of wParam
};

DWORD ProgressPercentage(void)
{
    DWORD total = ConfigBlock.TotalUncompressedSize;
    if (total == 0)
        return 0;
    // 64 bits: the product overflows 32 bits above 42,949,672 bytes written.
    return (DWORD)((unsigned long long)State.BytesWritten * PERCENT_WHOLE / total);
}

void SendProgressToMeter(void)
{
    SendDlgItemMessageA(State.MainDialogWindow, CTL_METER, METER_SET_POSITION,
                        ProgressPercentage() & METER_VALUE_MASK, 0);
}

void RepaintMeter(void)
{
    // No dialog (a run driven without one): nothing to repaint. A null
    // window would make InvalidateRect repaint every window on the desktop.
    HWND meter = GetDlgItem(State.MainDialogWindow, CTL_METER);
    if (meter == NULL)
        return;
    InvalidateRect(meter, NULL, FALSE);
    UpdateWindow(State.MainDialogWindow);
}

void CheckWriteAndPoll(UINT count)
{
    if (count == (UINT)HFILE_ERROR || count != State.ChunkFill) {
        wsprintfA(State.MessageBuffer, LookUpMessage(MSG_WRITE_ERROR), State.DisplayName);
        ReportFatal(State.MessageBuffer);
    }
    if (PollForAbort() == 1)
        AbortRun();
}

void WriteOutputChunk(void)
{
    if (State.MemoryTarget) {
        // The decoded bytes go on into the caller's block: OutputCursor
        // stays where it is; nothing is counted, checked or written.
        State.ChunkFill = 0;
        return;
    }
    State.BytesWritten += State.ChunkFill;
    if (State.BytesWritten >= State.BytesReported + SIZE_PROGRESS_STEP) {
        State.BytesReported = State.BytesWritten;
        if (State.MeterVisible)
            SendProgressToMeter();
        RepaintMeter();
    }
    AccumulateCrc(State.OutputChunk, State.ChunkFill);
    CheckWriteAndPoll(_lwrite(State.OutputHandle, (LPCCH)State.OutputChunk, State.ChunkFill));
    State.OutputCursor = State.OutputChunk;
    State.ChunkFill = 0;
}

// Creates (or cuts to length 0) the file at the output path, opened for
// reading and writing, into OutputHandle.
static void CreateOutputFile(void)
{
    lstrcpyA(State.DisplayName, State.EntryPath);
    HFILE file = _lcreat(State.DisplayName, 0);
    if (file == HFILE_ERROR) {
        wsprintfA(State.MessageBuffer, LookUpMessage(MSG_CREATE_ERROR), State.DisplayName);
        ReportFatal(State.MessageBuffer);
    }
    State.OutputHandle = file;
}

// One field of a DOS date or time, and the range it is brought into.
struct DosFieldRange {
    BYTE InDate;  // 1: a field of DosDate, 0: of DosTime
    BYTE Shift;   // the field's lowest bit
    WORD Mask;    // the field's bits, shifted down
    WORD Lowest;  // smaller values become this
    WORD Highest; // larger values become this
};

// What an archiver may store out of range, and what the file gets instead.
// The years since 1980 take any value, and the day is not tested against
// its month's length: DosDateTimeToFileTime refuses such a date.
static const DosFieldRange DosFieldRanges[] = {
    {0, 0, 0x1F, 0, 29},  // seconds / 2: 30 and 31 become 29 (58 seconds)
    {0, 5, 0x3F, 0, 59},  // minutes
    {0, 11, 0x1F, 0, 23}, // hours
    {1, 0, 0x1F, 1, 31},  // day: 0 becomes 1
    {1, 5, 0x0F, 1, 12},  // month: 0 becomes 1, 13 to 15 become 12
};

// Stamps the output file with the entry's date and time, brought into range;
// CurrentHeader keeps the stored values.
static void StampOutputFile(void)
{
    WORD fields[2] = {State.CurrentHeader.DosTime, State.CurrentHeader.DosDate};
    for (const DosFieldRange &range : DosFieldRanges) {
        WORD &word = fields[range.InDate];
        WORD value = (WORD)((word >> range.Shift) & range.Mask);
        WORD clamped = value < range.Lowest ? range.Lowest
                     : value > range.Highest ? range.Highest : value;
        word = (WORD)((word & ~(range.Mask << range.Shift)) | (clamped << range.Shift));
    }
    ApplyDosFileTime(State.OutputHandle, fields[1], fields[0]);
}

void ApplyDosFileTime(HFILE file, WORD dosDate, WORD dosTime)
{
    FILETIME local;
    FILETIME universal;
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local))
        return;
    // The time-zone rules in force now, not those of the stored date.
    LocalFileTimeToFileTime(&local, &universal);
    SetFileTime((HANDLE)(INT_PTR)file, &universal, &universal, &universal);
}

// A stored entry: the data byte by byte from the byte source, through the
// chunk, until the source reports the end of the entry's data. The stored
// size is not consulted.
static void CopyStoredData(void)
{
    while (FetchInputByte(&State.FetchedByte) != 0) {
        *State.OutputCursor++ = (BYTE)State.FetchedByte;
        if (++State.ChunkFill == SIZE_CHUNK)
            WriteOutputChunk();
    }
}

void ExtractEntryData(void)
{
    State.CrcRegister = CRC_START;
    State.InputLeft = 0; // the first byte fetched refills from the archive
    State.ChunkFill = 0;
    State.OutputCursor = State.OutputChunk;
    CreateOutputFile();

    if (State.CurrentHeader.CompressedSize > 0) {
        switch (State.CurrentHeader.CompressionMethod) {
        case METHOD_STORED:
            ShowStatusText();
            CopyStoredData();
            break;
        case METHOD_DEFLATED:
            // A stream that fails to decode leaves the file short or wrong;
            // the CRC comparison below reports it.
            ShowStatusText();
            ExpandStream();
            break;
        default:
            ReportFatal(LookUpMessage(MSG_BAD_METHOD));
        }
    }
    State.FilesUnzipped++;

    if (State.ChunkFill > 0) {
        AccumulateCrc(State.OutputChunk, State.ChunkFill);
        CheckWriteAndPoll(
            _lwrite(State.OutputHandle, (LPCCH)State.OutputChunk, State.ChunkFill));
    }
    StampOutputFile();
    _lclose(State.OutputHandle);
    State.OutputHandle = 0;

    DWORD crc = ~State.CrcRegister;
    if (crc != State.CurrentHeader.EntryCrc) {
        wsprintfA(State.MessageBuffer, LookUpMessage(MSG_BAD_CRC), State.DisplayName, crc,
                  State.CurrentHeader.EntryCrc);
        ReportFatal(State.MessageBuffer);
    }
}
