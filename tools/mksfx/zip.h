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

// Parses `data` as a ZIP archive that starts with a record signature;
// BuildError when it is none or when it uses ZIP64.
ZipArchive ParseZip(Bytes data, const std::string &name);

// Makes a ZIP archive of the files and folders under `folder` (deflated or
// stored, whichever is smaller; DOS dates; folders as entries of their own).
ZipArchive ZipFolder(const std::string &folder);

// Adds `delta` to every offset that the central directory and the end record
// hold, for an archive placed `delta` bytes into a file.
void RelocateZip(ZipArchive &zip, uint32_t delta);

#endif
