// mksfx: reading a ZIP archive given as input, making it one that the
// extractor reads, and moving its offsets.
//
// Format notes: the end record is the last 22 bytes plus its comment, so it
// is searched for from the back; only one whose comment reaches exactly to
// the end of the data counts. The archive must start with a record
// signature, since the extractor walks it from its first byte, and its
// central directory must lie right before the end record (no bytes in front
// of the archive that its offsets would count). ZIP64 archives are refused:
// the extractor reads 32-bit offsets only.
//
// The extractor walks the local records one after another and takes each
// entry's method, CRC and sizes from its local header alone; it skips a data
// descriptor as 16 bytes and hands names to Windows as ANSI bytes. Every
// other tool trusts the central directory. So the archive is rebuilt here,
// record by record in the order of the local headers, into one that both
// read alike:
// - An entry written as a stream (zip -fd, zip or zipfile writing to a
//   pipe) leaves the CRC, and one or both sizes, to a data descriptor behind
//   its data; the true values stand in the central directory too. The local
//   header gets the central directory's CRC and sizes whenever it has a
//   descriptor or holds other values. The descriptor flag and the descriptor
//   stay, so the archive keeps its form for every other tool.
// - A descriptor may lack its signature (12 bytes instead of 16); it gets
//   the signature, so that the extractor's skip of 16 lands on the next
//   record.
// - Bytes before the first local header (a split archive's marker) are
//   dropped: in a single file the extractor takes nothing else there.
// - A name written in UTF-8 is converted to the ANSI code page, and the
//   UTF-8 flag (bit 11) cleared, in both headers. That is a name so flagged;
//   a name that Info-ZIP's Unicode Path field (0x7075) gives in UTF-8, when
//   the field's CRC matches the header's name (else a later tool renamed
//   the entry and the field is stale); and an unflagged name that is valid
//   UTF-8 with a byte of 0x80 or above, as Info-ZIP's zip stores names on
//   Linux. Other names (an old DOS or Windows archive's, in some code page of
//   its own) stay as they are.
// What cannot be made right is refused with a line naming the entry: ZIP64
// fields, methods other than stored and deflated, AES and strong
// encryption, names over 200 bytes, names that the extractor would cut at a
// NUL byte or that Windows can't give a file, a local header that disagrees
// with the central directory on the name, the method or the encryption, a
// record that does not end where the next one starts, a folder that holds
// data.
#include <zlib.h>

#include <algorithm>
#include <strings.h>

#include "core/devices.h"
#include "options.h"
#include "zip.h"

namespace {

enum : size_t {
    SIZE_END_RECORD = 22,
    SIZE_CENTRAL_HEADER = 46,
    SIZE_MAX_COMMENT = 0xFFFF,
    END_ENTRIES_HERE = 8,
    END_ENTRY_COUNT = 10,
    END_CENTRAL_SIZE = 12,
    END_CENTRAL_OFFSET = 16,
    END_COMMENT_LENGTH = 20,
    CENTRAL_FLAGS = 8,
    CENTRAL_METHOD = 10,
    CENTRAL_CRC = 16,
    CENTRAL_COMPRESSED = 20,
    CENTRAL_UNCOMPRESSED = 24,
    CENTRAL_NAME_LENGTH = 28,
    CENTRAL_EXTRA_LENGTH = 30,
    CENTRAL_COMMENT_LENGTH = 32,
    CENTRAL_DISK = 34,
    CENTRAL_LOCAL_OFFSET = 42,
};
enum : size_t {
    SIZE_LOCAL_HEADER = 30,
    SIZE_DESCRIPTOR = 16,          // with its signature, as the extractor skips it
    SIZE_DESCRIPTOR_UNSIGNED = 12, // CRC and the two sizes alone
    SIZE_SIGNATURE = 4,
    SIZE_EXTRA_BLOCK_HEADER = 4,   // a block's id and length
    SIZE_MAX_ENTRY_NAME = 200,     // the longest name the extractor takes
    LOCAL_FLAGS = 6,
    LOCAL_METHOD = 8,
    LOCAL_CRC = 14,
    LOCAL_COMPRESSED = 18,
    LOCAL_UNCOMPRESSED = 22,
    LOCAL_NAME_LENGTH = 26,
    LOCAL_EXTRA_LENGTH = 28,
};
enum : uint32_t {
    FLAG_ENCRYPTED = 0x1,
    FLAG_DESCRIPTOR = 0x8,
    FLAG_STRONG_ENCRYPTION = 0x40,
    FLAG_UTF8_NAME = 0x800,
    METHOD_STORED = 0,
    METHOD_DEFLATED = 8,
    METHOD_AES = 99,
    EXTRA_ZIP64 = 0x0001,
    EXTRA_UNICODE_PATH = 0x7075,
    UNICODE_PATH_VERSION = 1,
    UNICODE_PATH_CRC = 1,       // behind the version byte
    UNICODE_PATH_NAME = 5,      // behind the version and the CRC of the header's name
    FIRST_CONTROL_FREE = 0x20,  // bytes below are control characters
    FIRST_NON_ASCII = 0x80,
};
constexpr uint32_t SIG_ZIP64_LOCATOR = 0x07064B50;
constexpr uint32_t ZIP64_MARK32 = 0xFFFFFFFF;
constexpr uint32_t ZIP64_MARK16 = 0xFFFF;
constexpr size_t SIZE_LARGEST_ARCHIVE = 0x7FFFFFFF; // file offsets stay below 2^31

// The methods of the ZIP format by name, for the refusal of an entry.
struct MethodName {
    uint32_t method;
    const char *name;
};
constexpr MethodName METHOD_NAMES[] = {
    {1, "Shrink"}, {2, "Reduce"}, {3, "Reduce"}, {4, "Reduce"}, {5, "Reduce"},
    {6, "Implode"}, {9, "Deflate64"}, {10, "PKWARE DCL Implode"}, {12, "BZip2"},
    {14, "LZMA"}, {18, "IBM TERSE"}, {19, "IBM LZ77"}, {93, "Zstandard"}, {95, "XZ"},
    {96, "JPEG"}, {97, "WavPack"}, {98, "PPMd"},
};

// One entry: where its central header and its local record lie in the
// input, and the name that the rebuilt archive gives it.
struct Entry {
    size_t central = 0;
    size_t local = 0;
    size_t dataStart = 0;  // behind the local header's name and extra field
    size_t dataEnd = 0;    // behind the compressed data
    size_t recordEnd = 0;  // behind the data descriptor, if any
    std::string name;      // as the central header holds it
    std::string newName;   // in the code page, when flagged UTF-8
    bool convertName = false;
    size_t newLocal = 0;   // offset of the local header in the rebuilt archive
};

std::string MethodLabel(uint32_t method)
{
    for (const MethodName &known : METHOD_NAMES)
        if (known.method == method)
            return std::to_string(method) + " (" + known.name + ")";
    return std::to_string(method);
}

// Where the extra field of `length` bytes at `at` holds a block `id`: the
// offset of the block's header, or npos. The block may run past the field.
size_t FindExtraBlock(const Bytes &data, size_t at, size_t length, uint32_t id)
{
    size_t end = at + length;
    while (at + SIZE_EXTRA_BLOCK_HEADER <= end) {
        if (Get16(data, at) == id)
            return at;
        at += SIZE_EXTRA_BLOCK_HEADER + Get16(data, at + 2);
    }
    return std::string::npos;
}

bool HasExtraBlock(const Bytes &data, size_t at, size_t length, uint32_t id)
{
    return FindExtraBlock(data, at, length, id) != std::string::npos;
}

void Append(Bytes &out, const Bytes &from, size_t begin, size_t end)
{
    out.insert(out.end(), from.begin() + begin, from.begin() + end);
}

size_t FindEndRecord(const Bytes &data)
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

// Why the extractor would stop at the name `name` (ANSI bytes) as one that
// could lead outside the unzip folder, or an empty text when it takes the
// name. The extractor's own test, rule for rule: any colon; a rooted or UNC
// name after one dropped separator; a component of dots and blanks with two
// dots or more; a component that Windows takes for a device, with its
// trailing dots and blanks dropped and its base name ended at the first dot
// or colon. Components split at every '/' and '\\' byte.
std::string UnsafeNameReason(const std::string &name)
{
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (name.find(':') != std::string::npos)
        return "its name holds a colon, which Windows takes for a drive, a device or a data stream";
    size_t start = !name.empty() && separator(name[0]) ? 1 : 0;
    if (start < name.size() && separator(name[start]))
        return "its name is rooted or a network path";
    for (size_t begin = start; begin <= name.size();) {
        size_t end = begin;
        while (end < name.size() && !separator(name[end]))
            end++;
        std::string component = name.substr(begin, end - begin);
        if (component.find_first_not_of(". ") == std::string::npos &&
            std::count(component.begin(), component.end(), '.') >= 2)
            return "its component \"" + component + "\" climbs to the parent folder";
        std::string base = component.substr(0, component.find_last_not_of(". ") + 1);
        base = base.substr(0, base.find_first_of(".:"));
        base = base.substr(0, base.find_last_not_of(' ') + 1);
        for (const char *device : ReservedDeviceNames)
            if (strcasecmp(base.c_str(), device) == 0)
                return "its component \"" + component + "\" names a device to Windows";
        begin = end + 1;
    }
    return "";
}

// The UTF-8 name that Info-ZIP's Unicode Path field in the central header
// gives the entry: when the field is whole, of version 1, and its CRC is
// that of the name the header holds now.
std::optional<std::string> UnicodePathName(const Bytes &data, const Entry &entry)
{
    size_t extra = entry.central + SIZE_CENTRAL_HEADER + entry.name.size();
    size_t extraEnd = extra + Get16(data, entry.central + CENTRAL_EXTRA_LENGTH);
    size_t block = FindExtraBlock(data, extra, extraEnd - extra, EXTRA_UNICODE_PATH);
    if (block == std::string::npos)
        return std::nullopt;
    size_t field = block + SIZE_EXTRA_BLOCK_HEADER;
    size_t fieldEnd = field + Get16(data, block + 2);
    if (fieldEnd < field + UNICODE_PATH_NAME || fieldEnd > extraEnd ||
        data[field] != UNICODE_PATH_VERSION)
        return std::nullopt;
    uint32_t nameCrc = crc32(0, reinterpret_cast<const Bytef *>(entry.name.data()),
                             entry.name.size());
    if (Get32(data, field + UNICODE_PATH_CRC) != nameCrc)
        return std::nullopt;
    return std::string(data.begin() + field + UNICODE_PATH_NAME, data.begin() + fieldEnd);
}

// The entry's name in UTF-8, when it is written so (see the top of this
// file), else nothing: the name stays as it is.
std::optional<std::string> Utf8Name(const Bytes &data, const Entry &entry)
{
    if (std::optional<std::string> unicode = UnicodePathName(data, entry))
        return unicode;
    if (Get16(data, entry.central + CENTRAL_FLAGS) & FLAG_UTF8_NAME)
        return entry.name;
    bool beyondAscii = std::any_of(entry.name.begin(), entry.name.end(),
                                   [](char c) { return (unsigned char)c >= FIRST_NON_ASCII; });
    if (beyondAscii && IsUtf8(entry.name))
        return entry.name;
    return std::nullopt;
}

// Why the name `name` (ANSI bytes) can't arrive as it is written, or an
// empty text. The extractor takes a name up to its first NUL and stops at
// an empty one; Windows gives no file a name with a control character.
// Neither kind of byte is ever part of a double-byte character.
std::string UnusableNameReason(const std::string &name)
{
    if (name.empty())
        return "has an empty name, which the extractor stops at";
    if (name.find('\0') != std::string::npos)
        return "has a name that holds a NUL byte, at which the extractor would end it";
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return (unsigned char)c < FIRST_CONTROL_FREE; }))
        return "has a name that holds a control character, which Windows does not allow "
               "in a file name";
    return "";
}

// What the central header alone decides: ZIP64, the method, the encryption,
// the name in the code page, its length, a name that Windows can't take or
// that leads outside the folder.
void CheckCentralHeader(const Bytes &data, Entry &entry, const std::string &archive,
                        uint32_t codePage)
{
    std::string label = EntryLabel(archive, entry.name);
    size_t at = entry.central;
    uint32_t flags = Get16(data, at + CENTRAL_FLAGS);
    uint32_t method = Get16(data, at + CENTRAL_METHOD);
    size_t extra = at + SIZE_CENTRAL_HEADER + entry.name.size();
    if (Get32(data, at + CENTRAL_COMPRESSED) == ZIP64_MARK32 ||
        Get32(data, at + CENTRAL_UNCOMPRESSED) == ZIP64_MARK32 ||
        Get32(data, at + CENTRAL_LOCAL_OFFSET) == ZIP64_MARK32 ||
        Get16(data, at + CENTRAL_DISK) == ZIP64_MARK16 ||
        HasExtraBlock(data, extra, Get16(data, at + CENTRAL_EXTRA_LENGTH), EXTRA_ZIP64))
        throw BuildError(label + " has ZIP64 sizes or offsets; the extractor reads only "
                                 "32-bit ZIP archives");
    if (method == METHOD_AES)
        throw BuildError(label + " is encrypted with AES (method 99); the extractor decrypts "
                                 "only the traditional ZIP encryption");
    if (flags & FLAG_STRONG_ENCRYPTION)
        throw BuildError(label + " uses strong encryption (flag 0x40); the extractor decrypts "
                                 "only the traditional ZIP encryption");
    if (method != METHOD_STORED && method != METHOD_DEFLATED)
        throw BuildError(label + " is stored with method " + MethodLabel(method) +
                         "; the extractor reads only stored and deflated entries");
    std::optional<std::string> utf8 = codePage != 0 ? Utf8Name(data, entry) : std::nullopt;
    entry.convertName = utf8.has_value();
    entry.newName = utf8 ? AnsiName(*utf8, codePage, archive) : entry.name;
    if (entry.newName.size() > SIZE_MAX_ENTRY_NAME)
        throw BuildError(label + " has a name of " + std::to_string(entry.newName.size()) +
                         " bytes; the extractor takes names of at most " +
                         std::to_string(SIZE_MAX_ENTRY_NAME));
    std::string unusable = UnusableNameReason(entry.newName);
    if (!unusable.empty())
        throw BuildError(label + " " + unusable);
    std::string unsafe = UnsafeNameReason(entry.newName);
    if (!unsafe.empty())
        throw BuildError(label + " could lead outside the unzip folder, and the extractor "
                                 "stops at it: " + unsafe);
}

// The entry's local record against its central header, with `next` the
// offset at which the next record starts: where its data and descriptor
// end, or a refusal.
void CheckLocalRecord(const Bytes &data, Entry &entry, size_t next, const std::string &archive)
{
    std::string label = EntryLabel(archive, entry.name);
    size_t at = entry.local;
    if (at + SIZE_LOCAL_HEADER > next || Get32(data, at) != SIG_LOCAL_HEADER)
        throw BuildError(label + ": no local header where the central directory says");
    size_t nameLength = Get16(data, at + LOCAL_NAME_LENGTH);
    size_t extraLength = Get16(data, at + LOCAL_EXTRA_LENGTH);
    size_t name = at + SIZE_LOCAL_HEADER;
    entry.dataStart = name + nameLength + extraLength;
    if (entry.dataStart > next)
        throw BuildError(label + ": its local header runs into the next record");
    if (Get32(data, at + LOCAL_COMPRESSED) == ZIP64_MARK32 ||
        Get32(data, at + LOCAL_UNCOMPRESSED) == ZIP64_MARK32 ||
        HasExtraBlock(data, name + nameLength, extraLength, EXTRA_ZIP64))
        throw BuildError(label + " has ZIP64 sizes or offsets; the extractor reads only "
                                 "32-bit ZIP archives");
    const char *disagreement = nullptr;
    uint32_t localFlags = Get16(data, at + LOCAL_FLAGS);
    uint32_t centralFlags = Get16(data, entry.central + CENTRAL_FLAGS);
    if (std::string(data.begin() + name, data.begin() + name + nameLength) != entry.name)
        disagreement = "name";
    else if (Get16(data, at + LOCAL_METHOD) != Get16(data, entry.central + CENTRAL_METHOD))
        disagreement = "method";
    else if ((localFlags ^ centralFlags) & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION))
        disagreement = "encryption";
    if (disagreement)
        throw BuildError(label + ": its local header and the central directory differ on its " +
                         disagreement);

    entry.dataEnd = entry.dataStart + Get32(data, entry.central + CENTRAL_COMPRESSED);
    entry.recordEnd = entry.dataEnd;
    if (localFlags & FLAG_DESCRIPTOR) {
        if (entry.dataEnd + SIZE_DESCRIPTOR == next &&
            Get32(data, entry.dataEnd) == SIG_DESCRIPTOR)
            entry.recordEnd = next;
        else if (entry.dataEnd + SIZE_DESCRIPTOR_UNSIGNED == next)
            entry.recordEnd = next;
    }
    if (entry.recordEnd != next)
        throw BuildError(label + ": its data does not end where the next record starts");

    char last = entry.newName.empty() ? 0 : entry.newName.back();
    uint32_t compressed = Get32(data, entry.central + CENTRAL_COMPRESSED);
    if ((last == '/' || last == '\\') && compressed != 0 &&
        Get32(data, entry.central + CENTRAL_UNCOMPRESSED) != 0)
        throw BuildError(label + " is a folder that holds " + std::to_string(compressed) +
                         " bytes of data, which the extractor would read as the next record");
}

// The archive rebuilt for the extractor (see the top of this file), from
// `entries` checked and in the order of their local headers.
Bytes RebuildArchive(const Bytes &data, ZipArchive &zip, std::vector<Entry> &entries)
{
    // Whatever precedes the first local header is dropped: a split
    // archive's marker (zip -s writes "PK\7\8" even when one piece holds it
    // all) is a descriptor's signature to the extractor, which stops there.
    Bytes out;
    for (Entry &entry : entries) {
        entry.newLocal = out.size();
        Append(out, data, entry.local, entry.local + SIZE_LOCAL_HEADER);
        uint32_t flags = Get16(out, entry.newLocal + LOCAL_FLAGS);
        if (entry.convertName)
            Put16(out, entry.newLocal + LOCAL_FLAGS, flags & ~FLAG_UTF8_NAME);
        Put32(out, entry.newLocal + LOCAL_CRC, Get32(data, entry.central + CENTRAL_CRC));
        Put32(out, entry.newLocal + LOCAL_COMPRESSED,
              Get32(data, entry.central + CENTRAL_COMPRESSED));
        Put32(out, entry.newLocal + LOCAL_UNCOMPRESSED,
              Get32(data, entry.central + CENTRAL_UNCOMPRESSED));
        Put16(out, entry.newLocal + LOCAL_NAME_LENGTH, entry.newName.size());
        out.insert(out.end(), entry.newName.begin(), entry.newName.end());
        size_t extra = entry.local + SIZE_LOCAL_HEADER + entry.name.size();
        Append(out, data, extra, entry.dataEnd);
        if (entry.recordEnd - entry.dataEnd == SIZE_DESCRIPTOR_UNSIGNED)
            Append32(out, SIG_DESCRIPTOR);
        Append(out, data, entry.dataEnd, entry.recordEnd);
    }

    size_t centralOffset = out.size();
    std::vector<const Entry *> byCentral;
    for (const Entry &entry : entries)
        byCentral.push_back(&entry);
    std::sort(byCentral.begin(), byCentral.end(),
              [](const Entry *a, const Entry *b) { return a->central < b->central; });
    for (const Entry *entry : byCentral) {
        size_t header = out.size();
        Append(out, data, entry->central, entry->central + SIZE_CENTRAL_HEADER);
        if (entry->convertName)
            Put16(out, header + CENTRAL_FLAGS,
                  Get16(out, header + CENTRAL_FLAGS) & ~FLAG_UTF8_NAME);
        Put16(out, header + CENTRAL_NAME_LENGTH, entry->newName.size());
        Put32(out, header + CENTRAL_LOCAL_OFFSET, entry->newLocal);
        out.insert(out.end(), entry->newName.begin(), entry->newName.end());
        size_t extra = entry->central + SIZE_CENTRAL_HEADER + entry->name.size();
        Append(out, data, extra, extra + Get16(data, entry->central + CENTRAL_EXTRA_LENGTH) +
                                     Get16(data, entry->central + CENTRAL_COMMENT_LENGTH));
    }
    size_t endRecord = out.size();
    Append(out, data, zip.endRecord, data.size());
    if (out.size() > SIZE_LARGEST_ARCHIVE)
        throw BuildError("the archive would be 2 GB or larger");
    zip.centralOffset = centralOffset;
    zip.centralSize = endRecord - centralOffset;
    zip.endRecord = endRecord;
    Put32(out, endRecord + END_CENTRAL_SIZE, zip.centralSize);
    Put32(out, endRecord + END_CENTRAL_OFFSET, zip.centralOffset);
    return out;
}

} // namespace

ZipArchive ParseZip(Bytes data, const std::string &name, const ZipReading &how)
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

    std::vector<Entry> entries;
    size_t at = zip.centralOffset;
    for (uint32_t i = 0; i < Get16(data, end + END_ENTRIES_HERE); i++) {
        if (at + SIZE_CENTRAL_HEADER > end || Get32(data, at) != SIG_CENTRAL_HEADER)
            throw BuildError(notZip + " (damaged central directory)");
        Entry entry;
        entry.central = at;
        entry.local = Get32(data, at + CENTRAL_LOCAL_OFFSET);
        size_t nameLength = Get16(data, at + CENTRAL_NAME_LENGTH);
        size_t next = at + SIZE_CENTRAL_HEADER + nameLength +
                      Get16(data, at + CENTRAL_EXTRA_LENGTH) +
                      Get16(data, at + CENTRAL_COMMENT_LENGTH);
        if (next > end)
            throw BuildError(notZip + " (damaged central directory)");
        entry.name.assign(data.begin() + at + SIZE_CENTRAL_HEADER,
                          data.begin() + at + SIZE_CENTRAL_HEADER + nameLength);
        zip.totalUncompressed += Get32(data, at + CENTRAL_UNCOMPRESSED);
        if (entry.local >= zip.centralOffset)
            throw BuildError(notZip + " (an entry lies outside the archive)");
        entries.push_back(entry);
        at = next;
    }
    if (at != end)
        throw BuildError(notZip + " (damaged central directory)");
    if (how.asItIs) {
        zip.data = std::move(data);
        return zip;
    }

    for (Entry &entry : entries)
        CheckCentralHeader(data, entry, name, how.codePage);
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.local < b.local; });
    for (size_t i = 0; i < entries.size(); i++)
        CheckLocalRecord(data, entries[i],
                         i + 1 < entries.size() ? entries[i + 1].local : zip.centralOffset, name);
    zip.data = RebuildArchive(data, zip, entries);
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

static OptionRegistration ZipInputOptions({
    {"--archive-as-is", "",
     "(tests) carry a ZIP input unchecked: nothing in its entries refused or mended",
     [](BuildRequest &r, const std::string &) { r.archiveAsItIs = true; }},
});
