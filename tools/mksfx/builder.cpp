// mksfx: putting a finished file together.
//
// The finished file: the extractor's image, then the carrier section
// `_ombrix_` = zero padding, the header-string block (optional) and the ZIP
// archive, which ends the file. The padding makes the section's raw size a
// multiple of the file alignment without putting anything behind the
// archive's end record, where ZIP tools look for it.
//
// The configuration block is filled in before StubCrc is computed, so the
// CRC covers the final headers, the block itself (StubCrc counted as zero)
// and the header strings: everything from offset 0 (or from the section
// table under OPT_CRC_AFTER_HEADERS) up to ArchiveStart.
#include "builder.h"

#include <sys/stat.h>
#include <zlib.h>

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

ZipArchive ObtainArchive(const BuildRequest &request)
{
    struct stat info {};
    if (stat(request.inputPath.c_str(), &info) != 0)
        throw BuildError("no such input: " + request.inputPath);
    if (S_ISDIR(info.st_mode))
        return ZipFolder(request.inputPath, request.codePage);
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

PeImage AssembleFinishedFile(const BuildRequest &request, ZipArchive &archive)
{
    std::string stubPath = StubPath(request);
    PeImage image = LoadStub(ReadFileBytes(stubPath, "extractor"), stubPath);
    Bytes headerBlock = MakeHeaderBlock(request);

    uint32_t alignment = FileAlignment(image);
    size_t start = CarrierStart(image);
    size_t content = headerBlock.size() + archive.data.size();
    size_t padding = (alignment - content % alignment) % alignment;
    size_t headerOffset = start + padding;
    size_t archiveStart = headerOffset + headerBlock.size();
    if (archiveStart > 0x7FFFFFFF)
        throw BuildError("the finished file would be 2 GB or larger");

    if (!archive.data.empty()) // a spanned set's program carries no archive
        RelocateZip(archive, archiveStart);
    Bytes payload(padding, 0);
    payload.insert(payload.end(), headerBlock.begin(), headerBlock.end());
    payload.insert(payload.end(), archive.data.begin(), archive.data.end());
    AppendCarrierSection(image, payload);

    Bytes &file = image.file;
    size_t block = image.configBlock;
    Put32(file, block + CONFIG_ARCHIVE_START, archiveStart);
    Put32(file, block + CONFIG_HEADER_STRINGS, headerBlock.empty() ? 0 : headerOffset);
    Put32(file, block + CONFIG_END_RECORD,
          request.endRecordOffset.value_or(archiveStart + archive.endRecord));
    Put32(file, block + CONFIG_TOTAL_SIZE, request.totalSize.value_or(archive.totalUncompressed));
    Put32(file, block + CONFIG_OPTION_FLAGS, request.optionFlags);
    Put16(file, block + CONFIG_BUILT_MARKER, request.builtMarker.value_or(1));
    Put32(file, block + CONFIG_ENTRY_POINT, request.entryPoint.value_or(image.entryPoint));

    // StubCrc last: every other byte of the range is final now.
    size_t crcStart = (request.optionFlags & OPT_CRC_AFTER_HEADERS) ? image.sectionTable : 0;
    uint32_t crc = request.withCrc ? ComputeStubCrc(image, crcStart, archiveStart) : 0;
    Put32(file, block + CONFIG_STUB_CRC, request.stubCrc.value_or(crc));
    return image;
}

void BuildFinishedFile(const BuildRequest &request)
{
    ZipArchive archive = ObtainArchive(request);
    for (const ArchiveFilter &filter : Filters())
        filter(request, archive);
    PeImage finished = AssembleFinishedFile(request, archive);
    for (const OutputWriter &writer : Writers())
        if (writer(request, finished, archive))
            return;
    WriteFileAtomically(request.outputPath, finished.file);
}

void PrimeExtractor(const std::string &path)
{
    Bytes file = ReadFileBytes(path, "extractor");
    PeImage image = LoadStub(std::move(file), path);
    Put32(image.file, image.configBlock + CONFIG_ENTRY_POINT, image.entryPoint);
    WriteFileAtomically(path, image.file);
}
