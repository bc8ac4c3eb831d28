// mksfx: where the disks of a spanned set may end.
//
// How the extractor reads a spanned set, and so what a disk's end may cut:
//
// - A record's signature (4 bytes) and a local header (the 26 bytes behind
//   its signature) are read whole: a read that comes up short asks for the
//   next disk and reads the whole piece again from that disk's first byte.
//   A disk that ends inside one holds its first bytes, which are dropped,
//   and the next disk starts with the whole piece.
// - The entry name is read from the same disk as its header, with no disk
//   change; so is the 12-byte encryption header of an encrypted entry,
//   after the extra field is passed over. A disk that would end there ends
//   one byte before its local header's end instead, so that the header read
//   comes up short and the next disk starts with the whole header.
// - The extra field, the data of a folder entry and the data descriptor
//   are passed over by seeking, and a seek past a volume's end is not
//   carried onto the next disk: a disk that ends inside them holds what fits,
//   and the next disk starts where reading with disk changes goes on (the
//   entry's data, or the next record).
// - An entry's data is read through the byte source, which goes on at the
//   next disk's first byte: a disk may end anywhere in it.
// - The walk of a spanned set ends at the first central header: behind that
//   signature a disk may end anywhere.
#include "spancuts.h"

#include "zip.h"

namespace {

enum : size_t {
    SIZE_SIGNATURE = 4,
    SIZE_LOCAL_HEADER = 26,     // behind its signature
    SIZE_ENCRYPTION_HEADER = 12,
    SIZE_DATA_DESCRIPTOR = 16,  // the extractor always passes over 16 bytes
    LOCAL_FLAGS = 2,            // offsets inside the 26 bytes
    LOCAL_COMPRESSED_SIZE = 14,
    LOCAL_UNCOMPRESSED_SIZE = 18,
    LOCAL_NAME_LENGTH = 22,
    LOCAL_EXTRA_LENGTH = 24,
    FLAG_ENCRYPTED = 0x1,
    FLAG_DESCRIPTOR = 0x8,
};

} // namespace

void SpanCutPlanner::Add(size_t start, size_t end, Kind kind, size_t header)
{
    if (end > start)
        regions_.push_back({start, end, kind, header, 0});
}

SpanCutPlanner::SpanCutPlanner(const Bytes &stream)
{
    size_t at = 0;
    Add(at, at + SIZE_SIGNATURE, SIGNATURE); // the spanning signature
    at += SIZE_SIGNATURE;
    while (at + SIZE_SIGNATURE <= stream.size() && Get32(stream, at) == SIG_LOCAL_HEADER) {
        size_t header = at + SIZE_SIGNATURE;
        if (header + SIZE_LOCAL_HEADER > stream.size())
            throw BuildError("a local header runs past the archive's end");
        uint32_t flags = Get16(stream, header + LOCAL_FLAGS);
        uint32_t compressed = Get32(stream, header + LOCAL_COMPRESSED_SIZE);
        uint32_t uncompressed = Get32(stream, header + LOCAL_UNCOMPRESSED_SIZE);
        size_t nameLength = Get16(stream, header + LOCAL_NAME_LENGTH);
        size_t extraLength = Get16(stream, header + LOCAL_EXTRA_LENGTH);
        size_t name = header + SIZE_LOCAL_HEADER;
        size_t extra = name + nameLength;
        size_t data = extra + extraLength;
        char last = nameLength ? (char)stream.at(extra - 1) : 0;
        bool folder = last == '/' || last == '\\';
        bool encrypted = (flags & FLAG_ENCRYPTED) && !folder;

        Add(at, header, SIGNATURE);
        Add(header, name, HEADER);
        if (encrypted) {
            // Name, extra field and encryption header: all on the header's disk.
            size_t firstData = data + std::min<size_t>(compressed, SIZE_ENCRYPTION_HEADER);
            Add(name, firstData, HEAD_TAIL, header);
            data = firstData;
            compressed -= (uint32_t)(firstData - (extra + extraLength));
        } else {
            Add(name, extra, HEAD_TAIL, header);
            Add(extra, data, SKIPPED);
        }
        size_t end = data + compressed;
        // A folder's data is passed over only when it claims no size.
        bool dataSkipped = folder && uncompressed == 0;
        if (folder && uncompressed != 0)
            end = data; // not passed over: the walk reads it as records
        Add(data, end, dataSkipped ? SKIPPED : DATA);
        if (flags & FLAG_DESCRIPTOR) {
            Add(end, end + SIZE_DATA_DESCRIPTOR, SKIPPED);
            end += SIZE_DATA_DESCRIPTOR;
        }
        at = end;
    }
    Add(at, std::min(stream.size(), at + SIZE_SIGNATURE), SIGNATURE);
    Add(at + SIZE_SIGNATURE, stream.size(), TAIL);

    // A skipped stretch goes on where the next read with disk changes starts.
    for (size_t index = regions_.size(); index-- > 0;) {
        Region &region = regions_[index];
        if (region.kind != SKIPPED)
            continue;
        size_t next = index + 1;
        region.resume = next < regions_.size()
                            ? (regions_[next].kind == SKIPPED ? regions_[next].resume
                                                              : regions_[next].start)
                            : region.end;
    }
}

DiskCut SpanCutPlanner::CutAt(size_t capacityEnd) const
{
    for (const Region &region : regions_) {
        if (capacityEnd < region.start || capacityEnd >= region.end)
            continue;
        switch (region.kind) {
        case SIGNATURE:
        case HEADER:
            return {capacityEnd, region.start};
        case HEAD_TAIL:
            return {region.header + SIZE_LOCAL_HEADER - 1, region.header};
        case SKIPPED:
            return {capacityEnd, region.resume};
        case DATA:
        case TAIL:
            return {capacityEnd, capacityEnd};
        }
    }
    return {capacityEnd, capacityEnd};
}
