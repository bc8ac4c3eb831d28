// mksfx: putting a finished file together.
//
// The finished file: the extractor's image, then the carrier section
// `_ombrix_` = zero padding, the header-string block (optional) and the ZIP
// archive, which ends the file. The padding makes the section's raw size a
// multiple of the file alignment without putting anything behind the
// archive's end record, where ZIP tools look for it. Disk 1 of a spanned set
// is built the same way, with its part of the set's stream for the archive.
//
// The configuration block is filled in before StubCrc is computed, so the
// CRC covers the final headers, the block itself (StubCrc counted as zero)
// and the header strings: everything from offset 0 (or from the section
// table under OPT_CRC_AFTER_HEADERS) up to ArchiveStart. The PE checksum
// covers the whole file and comes after StubCrc, so it is written only
// where the CRC range leaves the headers out (or there is no CRC); else the
// field is 0, "no checksum", which a loader accepts for a program.
#include "builder.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

static std::vector<ArchiveFilter> &Filters()
{
    static std::vector<ArchiveFilter> filters;
    return filters;
}

static std::vector<OutputWriter> &Writers()
{
    static std::vector<OutputWriter> writers;
    return writers;
}

ArchiveFilterRegistration::ArchiveFilterRegistration(ArchiveFilter filter)
{
    Filters().push_back(std::move(filter));
}

OutputWriterRegistration::OutputWriterRegistration(OutputWriter writer)
{
    Writers().push_back(std::move(writer));
}

// The refusal of an archive that a finished file can't carry.
static BuildError TooLarge(const BuildRequest &request, uint64_t size)
{
    return BuildError(request.inputPath + ": the archive is " + std::to_string(size) +
                      " bytes; a finished file carries at most " +
                      std::to_string(SIZE_LARGEST_CARRIED) +
                      " bytes of archive and header strings, so that its image fits in a "
                      "32-bit process");
}

ZipArchive ObtainArchive(const BuildRequest &request)
{
    struct stat info {};
    if (stat(request.inputPath.c_str(), &info) != 0)
        throw BuildError("no such input: " + request.inputPath);
    if (S_ISDIR(info.st_mode))
        return ZipFolder(request.inputPath, request.codePage);
    // Refused before it is read; a spanned set carries only disk 1's part.
    if (request.diskSize == 0 && (uint64_t)info.st_size > SIZE_LARGEST_CARRIED)
        throw TooLarge(request, info.st_size);
    return ParseZip(ReadFileBytes(request.inputPath, "input"), request.inputPath,
                    {request.codePage, request.archiveAsItIs});
}

static const char *const HEADER_STRING_OPTIONS[HS_COUNT] = {
    "--folder", "--reserved", "--prompt", "--caption", "--info",
};

Bytes MakeHeaderBlock(const BuildRequest &request)
{
    if (request.headerBlockFile)
        return ReadFileBytes(*request.headerBlockFile, "header block");
    bool any = request.emptyHeaderStrings;
    for (const auto &text : request.headerStrings)
        any = any || text.has_value();
    if (!any)
        return {};
    Bytes block;
    for (int i = 0; i < HS_COUNT; i++) {
        std::string text = request.headerStrings[i].value_or("");
        if (text.find('\0') != std::string::npos)
            throw BuildError(std::string(HEADER_STRING_OPTIONS[i]) + " holds a NUL");
        if (text.size() > HEADER_STRING_LIMITS[i])
            throw BuildError(std::string(HEADER_STRING_OPTIONS[i]) + " is " +
                             std::to_string(text.size()) + " characters, more than " +
                             std::to_string(HEADER_STRING_LIMITS[i]));
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    if (block.size() > SIZE_HEADER_BLOCK)
        throw BuildError("the header strings take " + std::to_string(block.size()) +
                         " bytes, more than " + std::to_string(SIZE_HEADER_BLOCK));
    return block;
}

uint32_t ComputeStubCrc(const PeImage &image, size_t start, size_t end)
{
    Bytes range(image.file.begin(), image.file.begin() + end);
    Put32(range, image.configBlock + CONFIG_STUB_CRC, 0);
    if (start > end)
        throw BuildError("the CRC range starts behind its end");
    return crc32(0, range.data() + start, end - start);
}

static std::string StubPath(const BuildRequest &request)
{
    return request.stubPath.empty() ? OwnFolder() + "/sfx.exe" : request.stubPath;
}

// The carrier section's zero padding at its front, which makes its size a
// whole number of file alignments without putting anything behind the
// carried bytes. A section that would be empty gets one alignment of it: a
// loader may refuse a section of size 0.
static size_t CarrierPadding(size_t content, uint32_t alignment)
{
    return content == 0 ? alignment : (alignment - content % alignment) % alignment;
}

size_t CarrierRoom(const BuildRequest &request, uint64_t fileSize)
{
    std::string stubPath = StubPath(request);
    PeImage image = LoadStub(ReadFileBytes(stubPath, "extractor"), stubPath);
    size_t headerSize = MakeHeaderBlock(request).size();
    uint32_t alignment = FileAlignment(image);
    size_t start = CarrierStart(image);
    uint64_t section = fileSize > start ? (fileSize - start) / alignment * alignment : 0;
    uint64_t room = std::min<uint64_t>(section, SIZE_LARGEST_CARRIED);
    return room > headerSize ? (size_t)(room - headerSize) : 0;
}

// Puts the program together: the extractor, then the carrier section with
// the header strings and `carried` behind them. `archive`, when given, is
// the archive that `carried` holds, moved to where it lands first; a spanned
// set's disk 1 carries its part of the stream as it is.
static PeImage AssembleProgram(const BuildRequest &request, const Bytes &carried,
                               ZipArchive *archive)
{
    std::string stubPath = StubPath(request);
    PeImage image = LoadStub(ReadFileBytes(stubPath, "extractor"), stubPath);
    Bytes headerBlock = MakeHeaderBlock(request);

    size_t content = headerBlock.size() + carried.size();
    if (content > SIZE_LARGEST_CARRIED)
        throw TooLarge(request, carried.size());
    size_t start = CarrierStart(image);
    size_t padding = CarrierPadding(content, FileAlignment(image));
    size_t headerOffset = start + padding;
    size_t archiveStart = headerOffset + headerBlock.size();
    if (archiveStart > 0x7FFFFFFF)
        throw BuildError("the finished file would be 2 GB or larger");

    if (archive != nullptr) // `carried` is its data
        RelocateZip(*archive, archiveStart);
    Bytes payload(padding, 0);
    payload.insert(payload.end(), headerBlock.begin(), headerBlock.end());
    payload.insert(payload.end(), carried.begin(), carried.end());
    AppendCarrierSection(image, payload);

    Bytes &file = image.file;
    size_t block = image.configBlock;
    Put32(file, block + CONFIG_ARCHIVE_START, archiveStart);
    Put32(file, block + CONFIG_HEADER_STRINGS, headerBlock.empty() ? 0 : headerOffset);
    uint32_t endRecord = archive != nullptr ? archiveStart + archive->endRecord : 0;
    Put32(file, block + CONFIG_END_RECORD, request.endRecordOffset.value_or(endRecord));
    uint32_t total = archive != nullptr ? archive->totalUncompressed : 0;
    Put32(file, block + CONFIG_TOTAL_SIZE, request.totalSize.value_or(total));
    Put32(file, block + CONFIG_OPTION_FLAGS, request.optionFlags);
    Put16(file, block + CONFIG_BUILT_MARKER, request.builtMarker.value_or(1));
    Put32(file, block + CONFIG_ENTRY_POINT, request.entryPoint.value_or(image.entryPoint));

    // The extractor's own PE checksum no longer holds: 0 says "none".
    WritePeChecksum(image, false);

    // StubCrc next: every other byte of the range is final now.
    bool afterHeaders = (request.optionFlags & OPT_CRC_AFTER_HEADERS) != 0;
    size_t crcStart = afterHeaders ? image.sectionTable : 0;
    uint32_t crc = request.withCrc ? ComputeStubCrc(image, crcStart, archiveStart) : 0;
    uint32_t stubCrc = request.stubCrc.value_or(crc);
    Put32(file, block + CONFIG_STUB_CRC, stubCrc);

    // The PE checksum last, as it covers StubCrc; when the CRC range covers
    // the headers, the field had to be final before the CRC, and stays 0.
    if (stubCrc == 0 || afterHeaders)
        WritePeChecksum(image, true);
    return image;
}

PeImage AssembleFinishedFile(const BuildRequest &request, ZipArchive &archive)
{
    return AssembleProgram(request, archive.data, &archive);
}

PeImage AssembleSpannedProgram(const BuildRequest &request, const Bytes &carried)
{
    return AssembleProgram(request, carried, nullptr);
}

void BuildFinishedFile(const BuildRequest &request)
{
    ZipArchive archive = ObtainArchive(request);
    for (const ArchiveFilter &filter : Filters())
        filter(request, archive);
    for (const OutputWriter &writer : Writers())
        if (writer(request, archive))
            return;
    WriteFileAtomically(request.outputPath, AssembleFinishedFile(request, archive).file);
}

void PrimeExtractor(const std::string &path)
{
    Bytes file = ReadFileBytes(path, "extractor");
    PeImage image = LoadStub(std::move(file), path);
    Put32(image.file, image.configBlock + CONFIG_ENTRY_POINT, image.entryPoint);
    WritePeChecksum(image, true); // the linker's no longer holds
    WriteFileAtomically(path, image.file);
}
