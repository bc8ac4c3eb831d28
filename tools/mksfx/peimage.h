// mksfx: the extractor's PE32 image: its headers, the configuration block,
// and the section that carries the header strings and the archive.
#ifndef MKSFX_PEIMAGE_H
#define MKSFX_PEIMAGE_H

#include "common.h"

// The configuration block's layout in the file.
constexpr uint8_t BLOCK_MARKER[8] = {'K', 'T', 'Q', 0x01, 's', 'f', 'x', 0x02};
enum : size_t {
    CONFIG_STUB_CRC = 8,
    CONFIG_ARCHIVE_START = 12,
    CONFIG_HEADER_STRINGS = 16,
    CONFIG_END_RECORD = 20,
    CONFIG_TOTAL_SIZE = 24,
    CONFIG_OPTION_FLAGS = 28,
    CONFIG_BUILT_MARKER = 42,
    CONFIG_ENTRY_POINT = 54,
    SIZE_CONFIG_BLOCK = 58,
};
constexpr char CARRIER_SECTION_NAME[] = "_ombrix_";

// The most bytes the carrier section holds behind its padding (header
// strings and archive). They lie inside the program's image, which must fit
// whole into the free address space of a 32-bit process, from its base of
// 4 MB on: 2 GB at most, less what the system maps there. Wine 8 still
// starts a program whose image ends at 0x7CC0F000 (an archive of 1992 MiB)
// and refuses one that ends at 0x7D40F000 (2000 MiB), as measured by
// tools/measure-image-limit.sh, which builds a copy with a larger bound.
// Windows puts its DLLs lower (from about 1.4 GB up), and heaps and stacks
// need room too; one gigabyte leaves a margin.
#ifndef MKSFX_LARGEST_CARRIED
#define MKSFX_LARGEST_CARRIED ((size_t)1 << 30)
#endif
constexpr size_t SIZE_LARGEST_CARRIED = MKSFX_LARGEST_CARRIED;

struct PeImage {
    Bytes file;                  // the image, growing as the builder adds to it
    size_t ntHeaders = 0;        // e_lfanew
    size_t sectionTable = 0;     // e_lfanew + 248
    size_t configBlock = 0;      // the first occurrence of BLOCK_MARKER
    uint32_t entryPoint = 0;     // the optional header's AddressOfEntryPoint
};

// Checks that `file` is a PE32 extractor with a configuration block and room
// for one more section header; BuildError otherwise.
PeImage LoadStub(Bytes file, const std::string &name);

// Where the carrier section's data will start in the file.
size_t CarrierStart(const PeImage &image);

// Appends `payload` as the file's last section, `_ombrix_`, starting at
// CarrierStart; `payload` is already padded to the file alignment.
void AppendCarrierSection(PeImage &image, const Bytes &payload);

// The file alignment of the image.
uint32_t FileAlignment(const PeImage &image);

// Writes the optional header's CheckSum: the PE checksum of the file as it
// is when `computed` (the 16-bit one's-complement sum of its words, the
// field counted as zero and an odd last byte as a word of its own, plus the
// file's length), else 0.
void WritePeChecksum(PeImage &image, bool computed);

#endif
