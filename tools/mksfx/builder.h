// mksfx: putting a finished file together.
//
// The steps, in order: the archive is read or made (ObtainArchive), handed
// to every registered archive filter (where encryption of the entries
// belongs), then to the first registered output writer that takes the
// request (spanned output); else it is placed behind the extractor with the
// header strings, the configuration block is filled in, StubCrc computed,
// then the PE checksum, and the file is written.
#ifndef MKSFX_BUILDER_H
#define MKSFX_BUILDER_H

#include <functional>

#include "common.h"
#include "peimage.h"
#include "zip.h"

using ArchiveFilter = std::function<void(const BuildRequest &, ZipArchive &)>;
// Answers false when it leaves the request to the next writer. `archive`
// has its offsets counted from its own start.
using OutputWriter = std::function<bool(const BuildRequest &, const ZipArchive &archive)>;

struct ArchiveFilterRegistration {
    explicit ArchiveFilterRegistration(ArchiveFilter filter);
};
struct OutputWriterRegistration {
    explicit OutputWriterRegistration(OutputWriter writer);
};

// The archive that the request names: a ZIP file as it is, or a folder zipped.
ZipArchive ObtainArchive(const BuildRequest &request);

// The header-string block for the request, checked against the limits.
Bytes MakeHeaderBlock(const BuildRequest &request);

// The finished file in memory, with `archive` relocated into it. An archive
// of more than SIZE_LARGEST_CARRIED bytes is refused.
PeImage AssembleFinishedFile(const BuildRequest &request, ZipArchive &archive);

// The program of a spanned set's disk 1: the extractor carrying `carried`
// (its part of the set's stream, or nothing) as it is, behind the header
// strings. EndRecordOffset and TotalUncompressedSize come from the request.
PeImage AssembleSpannedProgram(const BuildRequest &request, const Bytes &carried);

// How many bytes the program can carry behind its header strings in a file
// of at most `fileSize` bytes (0: none), within SIZE_LARGEST_CARRIED.
size_t CarrierRoom(const BuildRequest &request, uint64_t fileSize);

// CRC-32 of the image from `start` up to `end`, with the StubCrc field zero.
uint32_t ComputeStubCrc(const PeImage &image, size_t start, size_t end);

// The whole build: read, assemble, write.
void BuildFinishedFile(const BuildRequest &request);

// Writes the extractor's own entry point into the configuration block of the
// extractor at `path`, in place, and the PE checksum that then holds: the
// build does this to sfx.exe so that the file as built passes the
// entry-point check and reports itself as unfinished (BuiltMarker stays 0).
void PrimeExtractor(const std::string &path);

#endif
