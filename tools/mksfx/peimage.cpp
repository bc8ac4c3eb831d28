// mksfx: the extractor's PE32 image.
//
// Format notes: the extractor finds its section table at e_lfanew + 248, the
// size of the NT headers with the standard 224-byte optional header, so a
// stub with any other optional header is refused. The new section header
// goes behind the last one and needs 40 zero bytes there, inside
// SizeOfHeaders and before the first section's data. The carrier section
// starts at the file alignment behind everything the stub holds; its raw
// size is a multiple of the file alignment, and the builder pads at the
// front of the section so that the archive still ends the file.
#include "peimage.h"

#include <algorithm>
#include <cstring>

enum : size_t {
    DOS_LFANEW = 0x3C,
    SIZE_DOS_HEADER = 64,
    NT_MACHINE = 4,
    NT_SECTION_COUNT = 6,
    NT_OPTIONAL_SIZE = 20,
    NT_MAGIC = 24,
    NT_INITIALIZED_DATA = 32,
    NT_ENTRY_POINT = 40,
    NT_SECTION_ALIGNMENT = 56,
    NT_FILE_ALIGNMENT = 60,
    NT_IMAGE_SIZE = 80,
    NT_HEADERS_SIZE = 84,
    NT_CHECKSUM = 88,
    SIZE_NT_HEADERS = 248,
    SIZE_OPTIONAL_HEADER = 224,
    SIZE_SECTION_HEADER = 40,
    SECTION_VIRTUAL_SIZE = 8,
    SECTION_ADDRESS = 12,
    SECTION_RAW_SIZE = 16,
    SECTION_RAW_POINTER = 20,
    SECTION_CHARACTERISTICS = 36,
};
constexpr uint32_t PE_SIGNATURE = 0x00004550; // "PE\0\0"
constexpr uint32_t PE32_MAGIC = 0x10B;
constexpr uint32_t MACHINE_I386 = 0x14C;
// Initialised data, discardable, executable, readable, writable.
constexpr uint32_t CARRIER_CHARACTERISTICS = 0x00000040 | 0x02000000 | 0x20000000 |
                                             0x40000000 | 0x80000000;

static uint32_t AlignUp(uint64_t value, uint32_t alignment)
{
    return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

static size_t SectionHeader(const PeImage &image, size_t index)
{
    return image.sectionTable + index * SIZE_SECTION_HEADER;
}

static size_t SectionCount(const PeImage &image)
{
    return Get16(image.file, image.ntHeaders + NT_SECTION_COUNT);
}

uint32_t FileAlignment(const PeImage &image)
{
    return Get32(image.file, image.ntHeaders + NT_FILE_ALIGNMENT);
}

PeImage LoadStub(Bytes file, const std::string &name)
{
    PeImage image;
    std::string notPe = name + " is not a PE32 extractor";
    if (file.size() < SIZE_DOS_HEADER || file[0] != 'M' || file[1] != 'Z')
        throw BuildError(notPe + " (no DOS header)");
    image.ntHeaders = Get32(file, DOS_LFANEW);
    if (image.ntHeaders + SIZE_NT_HEADERS > file.size() ||
        Get32(file, image.ntHeaders) != PE_SIGNATURE)
        throw BuildError(notPe + " (no PE header)");
    size_t nt = image.ntHeaders;
    if (Get16(file, nt + NT_MAGIC) != PE32_MAGIC || Get16(file, nt + NT_MACHINE) != MACHINE_I386)
        throw BuildError(notPe + " (not a 32-bit x86 image)");
    if (Get16(file, nt + NT_OPTIONAL_SIZE) != SIZE_OPTIONAL_HEADER)
        throw BuildError(notPe + " (its optional header is not 224 bytes)");
    image.sectionTable = nt + SIZE_NT_HEADERS;
    image.entryPoint = Get32(file, nt + NT_ENTRY_POINT);
    image.file = std::move(file);
    uint32_t alignment = FileAlignment(image);
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 ||
        Get32(image.file, nt + NT_SECTION_ALIGNMENT) == 0)
        throw BuildError(notPe + " (bad alignment)");

    size_t count = SectionCount(image);
    if (SectionHeader(image, count) > image.file.size())
        throw BuildError(notPe + " (section table beyond the file)");
    size_t firstData = Get32(image.file, nt + NT_HEADERS_SIZE);
    for (size_t i = 0; i < count; i++) {
        size_t header = SectionHeader(image, i);
        if (std::memcmp(&image.file[header], CARRIER_SECTION_NAME, 8) == 0)
            throw BuildError(name + " is already a finished file (it has a " +
                             CARRIER_SECTION_NAME + " section)");
        uint32_t pointer = Get32(image.file, header + SECTION_RAW_POINTER);
        if (Get32(image.file, header + SECTION_RAW_SIZE) != 0 && pointer != 0)
            firstData = std::min<size_t>(firstData, pointer);
    }
    size_t newHeader = SectionHeader(image, count);
    if (newHeader + SIZE_SECTION_HEADER > firstData ||
        std::any_of(image.file.begin() + newHeader,
                    image.file.begin() + newHeader + SIZE_SECTION_HEADER,
                    [](uint8_t b) { return b != 0; }))
        throw BuildError(name + " has no room for another section header");

    auto found = std::search(image.file.begin(), image.file.end(), std::begin(BLOCK_MARKER),
                             std::end(BLOCK_MARKER));
    if (found == image.file.end())
        throw BuildError(name + " holds no configuration block (no block marker)");
    image.configBlock = found - image.file.begin();
    if (image.configBlock + SIZE_CONFIG_BLOCK > image.file.size())
        throw BuildError(name + " has a truncated configuration block");
    return image;
}

size_t CarrierStart(const PeImage &image)
{
    size_t end = image.file.size();
    for (size_t i = 0; i < SectionCount(image); i++) {
        size_t header = SectionHeader(image, i);
        end = std::max<size_t>(end, (size_t)Get32(image.file, header + SECTION_RAW_POINTER) +
                                        Get32(image.file, header + SECTION_RAW_SIZE));
    }
    return AlignUp(end, FileAlignment(image));
}

void AppendCarrierSection(PeImage &image, const Bytes &payload)
{
    Bytes &file = image.file;
    size_t nt = image.ntHeaders;
    size_t count = SectionCount(image);
    uint32_t sectionAlignment = Get32(file, nt + NT_SECTION_ALIGNMENT);
    uint32_t address = 0;
    for (size_t i = 0; i < count; i++) {
        size_t header = SectionHeader(image, i);
        uint32_t extent = std::max(Get32(file, header + SECTION_VIRTUAL_SIZE),
                                   Get32(file, header + SECTION_RAW_SIZE));
        address = std::max(address,
                           AlignUp((uint64_t)Get32(file, header + SECTION_ADDRESS) + extent,
                                   sectionAlignment));
    }
    size_t start = CarrierStart(image);
    if ((uint64_t)start + payload.size() > 0x7FFFFFFF)
        throw BuildError("the finished file would be 2 GB or larger");

    size_t header = SectionHeader(image, count);
    std::memcpy(&file[header], CARRIER_SECTION_NAME, 8);
    Put32(file, header + SECTION_VIRTUAL_SIZE, payload.size());
    Put32(file, header + SECTION_ADDRESS, address);
    Put32(file, header + SECTION_RAW_SIZE, payload.size());
    Put32(file, header + SECTION_RAW_POINTER, start);
    Put32(file, header + SECTION_CHARACTERISTICS, CARRIER_CHARACTERISTICS);
    Put16(file, nt + NT_SECTION_COUNT, count + 1);
    Put32(file, nt + NT_INITIALIZED_DATA,
          Get32(file, nt + NT_INITIALIZED_DATA) + (uint32_t)payload.size());
    Put32(file, nt + NT_IMAGE_SIZE, AlignUp((uint64_t)address + payload.size(), sectionAlignment));

    file.resize(start, 0);
    file.insert(file.end(), payload.begin(), payload.end());
}

void WritePeChecksum(PeImage &image, bool computed)
{
    Bytes &file = image.file;
    size_t field = image.ntHeaders + NT_CHECKSUM;
    Put32(file, field, 0);
    if (!computed)
        return;
    uint64_t sum = 0; // folded at the end: the end-around carries add up the same
    for (size_t at = 0; at < file.size(); at += 2)
        sum += file[at] | (at + 1 < file.size() ? file[at + 1] << 8 : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    Put32(file, field, (uint32_t)sum + (uint32_t)file.size());
}
