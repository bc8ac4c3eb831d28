// The extraction run and the archive walk, and the ZIP records as the walk
// reads them. All multi-byte fields are little-endian.
#ifndef OMBRIX_CORE_EXTRACT_H
#define OMBRIX_CORE_EXTRACT_H

#include "core/state.h"

// The records a signature can announce. The four-byte values themselves live
// in State (SigLocalHeader ...), assembled at set-up, so that the program's
// own file never holds a complete signature.
enum {
    SIG_LOCAL_HEADER,   // 50 4B 03 04
    SIG_DESCRIPTOR,     // 50 4B 07 08, also the spanning signature of a set
    SIG_CENTRAL_HEADER, // 50 4B 01 02
    SIG_END_RECORD,     // 50 4B 05 06
    SIG_SPAN_MARKER,    // 50 4B 30 30: was to be spanned, fit on one disk
    SIG_COUNT,
};

// Bits of EntryFlags that the walk acts on; the others are ignored.
enum {
    ENTRY_FLAG_ENCRYPTED = 0x1,  // traditional encryption
    ENTRY_FLAG_DESCRIPTOR = 0x8, // a data descriptor follows the data
};

// The methods that entries may use.
enum {
    METHOD_STORED = 0,
    METHOD_DEFLATED = 8,
};

enum {
    SIZE_DATA_DESCRIPTOR = 16, // signature, CRC-32 and both sizes
    SIZE_CENTRAL_HEADER = 42,  // a central header after its signature
    SIZE_END_RECORD = 18,      // the end record after its signature
};

#pragma pack(push, 1)
// The 42 bytes that follow a central header's signature. Only the three
// lengths are read; the walk never uses the central directory to find
// entries.
struct CentralHeader {
    WORD VersionMadeBy;
    WORD CentralVersionNeeded;
    WORD CentralFlags;
    WORD CentralMethod;
    WORD CentralTime;
    WORD CentralDate;
    DWORD CentralCrc;
    DWORD CentralCompressedSize;
    DWORD CentralUncompressedSize;
    WORD CentralNameLength;    // at most SIZE_MAX_ENTRY_NAME; the name is read
    WORD CentralExtraLength;   // skipped
    WORD CentralCommentLength; // skipped
    WORD DiskNumberStart;
    WORD InternalAttributes;
    DWORD ExternalAttributes;
    DWORD LocalHeaderOffset;
};

// The 18 bytes that follow the end record's signature.
struct EndRecord {
    WORD ThisDisk;
    WORD DirectoryDisk;
    WORD EntriesOnDisk;
    WORD EntriesInTotal;
    DWORD DirectorySize;
    DWORD DirectoryOffset;
    WORD ArchiveCommentLength; // the comment that follows is skipped
};
#pragma pack(pop)

// Unzips every entry of the archive into DestinationFolder, reading the
// archive record by record from its first local header to its end record
// (to its first central header in a spanned set). Answers 0 when the walk
// ended normally, RECOVERY_CANCELLED after Cancel at the overwrite question,
// RECOVERY_ABORTED after a fatal error or the user's abort. The caller zeroes
// BytesWritten, BytesReported and FilesUnzipped first.
int RunExtraction(void);

#endif
