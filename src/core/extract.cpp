// The extraction run and the archive walk.
//
// The walk reads the archive strictly in sequence, record by record: each
// local header is followed at once by its entry's data, which is extracted
// or skipped right there. The central directory is never used to find
// entries: in a single file each central header is read and passed over until
// the end record ends the walk; in a spanned set the walk ends at the first
// central header, so the disks are read once, from disk 1 onward.
//
// Format notes:
// - An entry's method, sizes, CRC-32, time and date all come from its local
//   header. A data descriptor behind the data is skipped unread, always as
//   16 bytes, so the local header must carry the true sizes for the walk to
//   find the next record. A deflated entry written as a stream (sizes only
//   in its descriptor) is refused before any file is made for it, and an
//   entry of a method other than stored or deflated before its output file
//   is created or cut to length 0.
// - A record cut by the end of a volume is read whole from the start of the
//   next volume; the bytes of it on the earlier volume are dropped.
// - Skips are relative seeks, never examined: a skip past the end of the file
//   shows up at the next read as a short read. A skip never moves backward,
//   so a header with a huge size cannot make the walk read a record twice.
#include "codec/codec.h"
#include "core/config.h"
#include "core/disks.h"
#include "core/extract.h"
#include "core/input.h"
#include "core/messages.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "ui/ui.h"

enum {
    LARGEST_FORWARD_SEEK = 0x7FFFFFFF, // the largest step a relative seek takes
};

// What the walk does with a record, in a single file and in a spanned set.
enum WalkStep {
    STEP_LOCAL_HEADER,   // extract or skip the entry, then the next record
    STEP_CENTRAL_HEADER, // pass over the header, then the next record
    STEP_END_RECORD,     // read the end record; the walk ends
    STEP_STOP,           // the walk ends; nothing more is read
    STEP_PASS,           // passed over; the next four bytes are read
    STEP_BAD_HEADER,     // MSG_BAD_HEADER
};

struct WalkRule {
    Signature ExtractionState::*Bytes; // the signature in State; null: anything else
    BYTE SingleFile;                   // a WalkStep
    BYTE SpannedSet;                   // a WalkStep
};

// Compared in this order; the last row matches anything. In a spanned set
// the spanning signature at the start of the first volume, and whatever a
// skip past the end of a volume left behind, are passed over.
static const WalkRule WalkRules[SIG_COUNT + 1] = {
    {&ExtractionState::SigLocalHeader, STEP_LOCAL_HEADER, STEP_LOCAL_HEADER},
    {&ExtractionState::SigDescriptor, STEP_BAD_HEADER, STEP_PASS},
    {&ExtractionState::SigCentralHeader, STEP_CENTRAL_HEADER, STEP_STOP},
    {&ExtractionState::SigEndRecord, STEP_END_RECORD, STEP_END_RECORD},
    {&ExtractionState::SigSpanMarker, STEP_PASS, STEP_PASS},
    {nullptr, STEP_BAD_HEADER, STEP_PASS},
};

// Reads `count` bytes of a record. Short in a spanned set: the next disk is
// asked for and the whole record read again from its first byte, and short
// again ends the run with `spanCode`. Short in a single file: `singleCode`.
static void ReadRecord(void *record, UINT count, int spanCode, int singleCode)
{
    if (_lread(State.ArchiveHandle, record, count) == count)
        return;
    if (!State.Spanned)
        ReportReadError(singleCode);
    SwitchToDisk((WORD)(State.CurrentDisk + 1), State.ExeVolumes);
    if (_lread(State.ArchiveHandle, record, count) != count)
        ReportReadError(spanCode);
}

// Moves the archive forward by `count` bytes; the result is not examined.
static void SkipArchiveBytes(DWORD count)
{
    while (count > LARGEST_FORWARD_SEEK) {
        _llseek(State.ArchiveHandle, LARGEST_FORWARD_SEEK, FILE_CURRENT);
        count -= LARGEST_FORWARD_SEEK;
    }
    if (count != 0)
        _llseek(State.ArchiveHandle, (LONG)count, FILE_CURRENT);
}

static int IsSeparator(char character)
{
    return character == '/' || character == '\\';
}

// The entry whose local header's signature has just been read: its folders,
// and its data extracted or skipped, then its data descriptor skipped.
static void HandleLocalHeader(void)
{
    LocalHeader &header = State.CurrentHeader;
    ReadRecord(&header, SIZE_LOCAL_HEADER, READ_ERROR_SPAN_LOCAL_HEADER,
               READ_ERROR_LOCAL_HEADER);
    // Both flags before any test: a later run's password question follows the
    // last header read, whatever became of its entry.
    State.Encrypted = (header.EntryFlags & ENTRY_FLAG_ENCRYPTED) ? 1 : 0;
    State.HasDescriptor = (header.EntryFlags & ENTRY_FLAG_DESCRIPTOR) ? 1 : 0;
    if (header.NameLength > SIZE_MAX_ENTRY_NAME)
        ReportFatal(LookUpMessage(MSG_NAME_TOO_LONG));
    ReadArchiveString(header.NameLength, State.EntryPath);
    SkipArchiveBytes(header.ExtraLength);
    lstrcpyA(State.DisplayName, State.EntryPath);

    // The name as a string: a NUL inside it ends it here as everywhere else,
    // so the kind of entry is judged on what the path routines will see.
    int nameLength = lstrlenA(State.EntryPath);
    if (nameLength != 0 && IsSeparator(State.EntryPath[nameLength - 1])) {
        // A folder entry. Its answer does not matter: nothing is written.
        MakeOutputFolders();
        // An empty deflated stream (2 bytes) is what most archivers store
        // for a folder; a folder with a nonzero size keeps its "data", which
        // the walk then meets as the next record.
        if (header.UncompressedSize == 0 && header.CompressedSize != 0)
            SkipArchiveBytes(header.CompressedSize);
    } else if (header.CompressionMethod == METHOD_DEFLATED && header.CompressedSize == 0 &&
               State.HasDescriptor) {
        // Written as a stream: the sizes are only in the descriptor behind
        // the data (a Deflate stream is never empty, it takes 2 bytes at
        // least). The walk cannot find the data's end, and the entry would
        // come out as an empty file whose CRC-32 of 0 matches the header's.
        ReportFatal(LookUpMessage(MSG_BAD_HEADER));
    } else if (BuildOutputPath() && MakeOutputFolders() && ConfirmOverwrite()) {
        if (State.Encrypted && !CheckEntryPassword())
            ReportFatal(LookUpMessage(State.EnteredPassword == nullptr ? MSG_NO_PASSWORD
                                                                       : MSG_BAD_PASSWORD));
        // Refused before the output file is created, so that an existing
        // file of that name stays as it was. Without data (the encryption
        // header is off the size by now) the method is never looked at.
        if (header.CompressedSize != 0 && header.CompressionMethod != METHOD_STORED &&
            header.CompressionMethod != METHOD_DEFLATED)
            ReportFatal(LookUpMessage(MSG_BAD_METHOD));
        ExtractEntryData();
    } else {
        // Refused at the overwrite question: no password is asked for.
        SkipArchiveBytes(header.CompressedSize);
    }

    if (header.EntryFlags & ENTRY_FLAG_DESCRIPTOR)
        SkipArchiveBytes(SIZE_DATA_DESCRIPTOR);
}

// A central header of a single file: read and passed over with its name,
// extra field and comment.
static void SkipCentralHeader(void)
{
    CentralHeader header;
    if (_lread(State.ArchiveHandle, &header, SIZE_CENTRAL_HEADER) != SIZE_CENTRAL_HEADER)
        ReportReadError(READ_ERROR_CENTRAL_HEADER);
    if (header.CentralNameLength > SIZE_MAX_ENTRY_NAME)
        ReportFatal(LookUpMessage(MSG_NAME_TOO_LONG));
    ReadArchiveString(header.CentralNameLength, State.EntryPath);
    SkipArchiveBytes(header.CentralExtraLength);
    SkipArchiveBytes(header.CentralCommentLength);
}

// The end record and its comment; nothing after it is read.
static void ReadEndRecord(void)
{
    EndRecord record;
    if (_lread(State.ArchiveHandle, &record, SIZE_END_RECORD) != SIZE_END_RECORD)
        ReportReadError(READ_ERROR_END_RECORD);
    SkipArchiveBytes(record.ArchiveCommentLength);
}

// The rule for four bytes read where a record is expected.
static const WalkRule *FindWalkRule(const BYTE *bytes)
{
    const WalkRule *rule = WalkRules;
    while (rule->Bytes != nullptr &&
           CompareBytes(bytes, (State.*(rule->Bytes)).Bytes, SIZE_SIGNATURE) != 0)
        rule++;
    return rule;
}

// Reads the archive record by record until the end record (or, in a spanned
// set, the first central header) ends the walk.
static void WalkArchive(void)
{
    for (;;) {
        BYTE bytes[SIZE_SIGNATURE];
        ReadRecord(bytes, SIZE_SIGNATURE, READ_ERROR_SPAN_SIGNATURE, READ_ERROR_SIGNATURE);
        const WalkRule *rule = FindWalkRule(bytes);
        switch (State.Spanned ? rule->SpannedSet : rule->SingleFile) {
        case STEP_LOCAL_HEADER:
            HandleLocalHeader();
            break;
        case STEP_CENTRAL_HEADER:
            SkipCentralHeader();
            break;
        case STEP_END_RECORD:
            ReadEndRecord();
            return;
        case STEP_STOP:
            return;
        case STEP_PASS:
            break;
        default:
            ReportFatal(LookUpMessage(MSG_BAD_HEADER));
        }
    }
}

// The first pass of a run: disk 1 of a set, the archive's first record, the
// walk. A set of .ZIP volumes starts at the first byte of volume 1; the own
// file and a set of .EXE volumes start behind the extractor's code.
static void StartWalk(void)
{
    if (State.Spanned)
        SwitchToDisk(1, State.ExeVolumes);
    if (!State.Spanned || State.ExeVolumes) {
        // A failed _llseek answers -1, which an ArchiveStart of 0xFFFFFFFF
        // would match: offsets past 2^31 are refused before the seek.
        LONG start = (LONG)ConfigBlock.ArchiveStart;
        if (start < 0 || _llseek(State.ArchiveHandle, start, FILE_BEGIN) != start)
            ReportFatal(LookUpMessage(MSG_IO_ERROR));
    }
    WalkArchive();
}

int RunExtraction(void)
{
    RecoveryContext runPoint;
    RecoveryContext *volatile saved = State.RecoveryPoint;
    State.ExtractionActive = 1;
    State.AbortConfirmed = 0;
    int code = ARM_RECOVERY_POINT(runPoint);
    SelectCursor(State.WaitCursor);
    if (code == 0) {
        StartWalk();
    } else if (State.OutputHandle != 0) {
        // The partial file stays on disk as far as it was written.
        _lclose(State.OutputHandle);
        State.OutputHandle = 0;
    }
    SelectCursor(State.ArrowCursor);
    State.ExtractionActive = 0;
    State.RecoveryPoint = saved;
    return code;
}
