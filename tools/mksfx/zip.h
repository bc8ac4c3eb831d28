// mksfx: ZIP archives: reading one given as input, making one from a folder,
// and moving its offsets to where it lies in the finished file.
#ifndef MKSFX_ZIP_H
#define MKSFX_ZIP_H

#include "common.h"

constexpr uint32_t SIG_LOCAL_HEADER = 0x04034B50;
constexpr uint32_t SIG_CENTRAL_HEADER = 0x02014B50;
constexpr uint32_t SIG_END_RECORD = 0x06054B50;
constexpr uint32_t SIG_SPAN_MARKER = 0x30304B50;
constexpr uint32_t SIG_DESCRIPTOR = 0x08074B50;

struct ZipArchive {
    Bytes data;                 // the whole archive, first record at offset 0
    size_t endRecord = 0;       // offset of the end-of-central-directory record
    uint32_t centralOffset = 0; // as the end record holds it
    uint32_t centralSize = 0;
    uint32_t entryCount = 0;
    uint32_t totalUncompressed = 0; // sum of the entries' sizes, wrapping
};

// How ParseZip treats the entries: `codePage` 0 keeps every name as it is,
// else names written in UTF-8 are converted to that code page; `asItIs`
// takes the entries unchecked and unmended (tests of the extractor).
struct ZipReading {
    uint32_t codePage = 0;
    bool asItIs = false;
};

// Parses `data` as a ZIP archive that starts with a record signature, and
// makes it one that the extractor reads as every ZIP tool does: the local
// headers get the CRC and sizes of the central directory, data descriptors
// their signature, UTF-8 names the code page. BuildError, naming `name` and
// the entry, for what the extractor cannot read: ZIP64, methods other than
// stored and deflated, encryption other than the traditional one, names over
// 200 bytes, local headers that disagree with the central directory.
ZipArchive ParseZip(Bytes data, const std::string &name, const ZipReading &how = {});

// Makes a ZIP archive of the files and folders under `folder` (deflated or
// stored, whichever is smaller; DOS dates; folders as entries of their own),
// with the names in the ANSI code page `codePage`.
ZipArchive ZipFolder(const std::string &folder, uint32_t codePage);

// The UTF-8 name `utf8` in the ANSI code page `codePage`; BuildError naming
// `archive` and the entry when it is not UTF-8, when the code page lacks one
// of its characters, or when it writes a separator's byte inside one.
std::string AnsiName(const std::string &utf8, uint32_t codePage, const std::string &archive);

// "ARCHIVE: entry "NAME"", the start of a refusal that names an entry, with
// control characters in the name shown as \xNN, so that it stays one line.
std::string EntryLabel(const std::string &archive, const std::string &name);

// Whether `text` is valid UTF-8 throughout.
bool IsUtf8(const std::string &text);

// Adds `delta` to every offset that the central directory and the end record
// hold, for an archive placed `delta` bytes into a file.
void RelocateZip(ZipArchive &zip, uint32_t delta);

#endif
