// mksfx: reading a ZIP archive given as input, and moving its offsets.
//
// Format notes: the end record is the last 22 bytes plus its comment, so it
// is searched for from the back; only one whose comment reaches exactly to
// the end of the data counts. The archive must start with a record
// signature, since the extractor walks it from its first byte, and its
// central directory must lie right before the end record (no bytes in front
// of the archive that its offsets would count). ZIP64 archives are refused:
// the extractor reads 32-bit offsets only.
//
// An archive written as a stream (to a pipe) has entries whose local header
// holds zeros for the CRC and both sizes; the true values follow the data in
// a data descriptor and stand again in the central directory. The extractor
// takes them from the local header alone, so they are copied there from the
// central directory. The descriptor flag and the descriptor stay, so the
// archive keeps its form for every other tool.
#include "zip.h"

enum : size_t {
    SIZE_END_RECORD = 22,
    SIZE_CENTRAL_HEADER = 46,
    SIZE_MAX_COMMENT = 0xFFFF,
    END_ENTRIES_HERE = 8,
    END_ENTRY_COUNT = 10,
    END_CENTRAL_SIZE = 12,
    END_CENTRAL_OFFSET = 16,
    END_COMMENT_LENGTH = 20,
    CENTRAL_CRC = 16,
    CENTRAL_COMPRESSED = 20,
    CENTRAL_UNCOMPRESSED = 24,
    CENTRAL_NAME_LENGTH = 28,
    CENTRAL_EXTRA_LENGTH = 30,
    CENTRAL_COMMENT_LENGTH = 32,
    CENTRAL_LOCAL_OFFSET = 42,
};
enum : size_t {
    SIZE_LOCAL_HEADER = 30,
    LOCAL_FLAGS = 6,
    LOCAL_CRC = 14,
    LOCAL_COMPRESSED = 18,
    LOCAL_UNCOMPRESSED = 22,
};
constexpr uint16_t FLAG_DESCRIPTOR = 0x8;
constexpr uint32_t SIG_ZIP64_LOCATOR = 0x07064B50;
constexpr uint32_t ZIP64_MARK32 = 0xFFFFFFFF;
constexpr uint32_t ZIP64_MARK16 = 0xFFFF;

// Copies the CRC and the sizes of the central header at `central` into its
// entry's local header when that one left them to a data descriptor.
static void FillStreamedSizes(Bytes &data, size_t central)
{
    size_t local = Get32(data, central + CENTRAL_LOCAL_OFFSET);
    if (local + SIZE_LOCAL_HEADER > data.size() || Get32(data, local) != SIG_LOCAL_HEADER)
        return;
    if (!(Get16(data, local + LOCAL_FLAGS) & FLAG_DESCRIPTOR))
        return;
    if (Get32(data, local + LOCAL_COMPRESSED) != 0 || Get32(data, local + LOCAL_UNCOMPRESSED) != 0)
        return;
    Put32(data, local + LOCAL_CRC, Get32(data, central + CENTRAL_CRC));
    Put32(data, local + LOCAL_COMPRESSED, Get32(data, central + CENTRAL_COMPRESSED));
    Put32(data, local + LOCAL_UNCOMPRESSED, Get32(data, central + CENTRAL_UNCOMPRESSED));
}

static size_t FindEndRecord(const Bytes &data)
{
    if (data.size() < SIZE_END_RECORD)
        return std::string::npos;
    size_t last = data.size() - SIZE_END_RECORD;
    size_t first = last > SIZE_MAX_COMMENT ? last - SIZE_MAX_COMMENT : 0;
    for (size_t at = last + 1; at-- > first;)
        if (Get32(data, at) == SIG_END_RECORD &&
            at + SIZE_END_RECORD + Get16(data, at + END_COMMENT_LENGTH) == data.size())
            return at;
    return std::string::npos;
}

ZipArchive ParseZip(Bytes data, const std::string &name)
{
    ZipArchive zip;
    std::string notZip = name + " is not a ZIP archive";
    if (data.size() < SIZE_END_RECORD)
        throw BuildError(notZip + " (too short)");
    uint32_t first = Get32(data, 0);
    if (first != SIG_LOCAL_HEADER && first != SIG_END_RECORD && first != SIG_SPAN_MARKER &&
        first != SIG_DESCRIPTOR)
        throw BuildError(notZip + " (it does not start with a ZIP record)");
    zip.endRecord = FindEndRecord(data);
    if (zip.endRecord == std::string::npos)
        throw BuildError(notZip + " (no end-of-central-directory record)");
    size_t end = zip.endRecord;
    if (end >= 20 && Get32(data, end - 20) == SIG_ZIP64_LOCATOR)
        throw BuildError(name + " is a ZIP64 archive, which the extractor cannot read");
    zip.entryCount = Get16(data, end + END_ENTRY_COUNT);
    zip.centralSize = Get32(data, end + END_CENTRAL_SIZE);
    zip.centralOffset = Get32(data, end + END_CENTRAL_OFFSET);
    if (zip.centralOffset == ZIP64_MARK32 || zip.entryCount == ZIP64_MARK16)
        throw BuildError(name + " is a ZIP64 archive, which the extractor cannot read");
    if ((uint64_t)zip.centralOffset + zip.centralSize != end)
        throw BuildError(notZip + " (its central directory is not where its end record says)");

    size_t at = zip.centralOffset;
    for (uint32_t i = 0; i < Get16(data, end + END_ENTRIES_HERE); i++) {
        if (at + SIZE_CENTRAL_HEADER > end || Get32(data, at) != SIG_CENTRAL_HEADER)
            throw BuildError(notZip + " (damaged central directory)");
        zip.totalUncompressed += Get32(data, at + CENTRAL_UNCOMPRESSED);
        if (Get32(data, at + CENTRAL_LOCAL_OFFSET) >= zip.centralOffset)
            throw BuildError(notZip + " (an entry lies outside the archive)");
        FillStreamedSizes(data, at);
        at += SIZE_CENTRAL_HEADER + Get16(data, at + CENTRAL_NAME_LENGTH) +
              Get16(data, at + CENTRAL_EXTRA_LENGTH) + Get16(data, at + CENTRAL_COMMENT_LENGTH);
    }
    if (at != end)
        throw BuildError(notZip + " (damaged central directory)");
    zip.data = std::move(data);
    return zip;
}

// The central directory lies just before the end record in `data` (no
// ZIP64), so it is found there, not at centralOffset, which counts from
// wherever the archive was placed last: an archive may be moved again.
void RelocateZip(ZipArchive &zip, uint32_t delta)
{
    Bytes &data = zip.data;
    size_t at = zip.endRecord - zip.centralSize;
    while (at < zip.endRecord) {
        Put32(data, at + CENTRAL_LOCAL_OFFSET, Get32(data, at + CENTRAL_LOCAL_OFFSET) + delta);
        at += SIZE_CENTRAL_HEADER + Get16(data, at + CENTRAL_NAME_LENGTH) +
              Get16(data, at + CENTRAL_EXTRA_LENGTH) + Get16(data, at + CENTRAL_COMMENT_LENGTH);
    }
    zip.centralOffset += delta;
    Put32(data, zip.endRecord + END_CENTRAL_OFFSET, zip.centralOffset);
}
