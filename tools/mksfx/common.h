// mksfx: shared types of the builder of finished self-extracting files.
#ifndef MKSFX_COMMON_H
#define MKSFX_COMMON_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Every refusal of the builder: a one-line message, no output written.
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The configuration block's option bits, as the extractor tests them.
enum : uint32_t {
    OPT_OVERWRITE_WITHOUT_PROMPT = 0x2,
    OPT_CUSTOM_CAPTION = 0x10,
    OPT_ENCRYPTED = 0x100,
    OPT_AUTO_MODE = 0x200,
    OPT_CRC_AFTER_HEADERS = 0x800,
    OPT_SPANNED = 0x1000,
    OPT_EXE_VOLUMES = 0x8000,
    OPT_DIALOG_CAPTION = 0x40000,
    OPT_PROMPT_TWO_BUTTONS = 0x80000,
    OPT_PROMPT_OK_CANCEL = 0x100000,
};

// The five header strings, their order in the block, and the longest each
// may be (the extractor cuts longer ones).
enum HeaderString { HS_FOLDER, HS_RESERVED, HS_PROMPT, HS_CAPTION, HS_INFO, HS_COUNT };
constexpr size_t HEADER_STRING_LIMITS[HS_COUNT] = {260, 103, 513, 64, 511};
constexpr size_t SIZE_HEADER_BLOCK = 1256; // the longest block the extractor reads

// What the command line asks for. Areas of the builder that come with their
// own options (spanned output, encryption) add their fields here and fill
// them from their own option handlers.
struct BuildRequest {
    std::string outputPath;
    std::string inputPath;
    std::string stubPath;          // empty: sfx.exe beside mksfx

    uint32_t optionFlags = 0;
    bool withCrc = true;           // StubCrc computed, else 0

    std::optional<std::string> headerStrings[HS_COUNT];
    std::optional<std::string> headerBlockFile; // raw block, unchecked (tests)
    bool emptyHeaderStrings = false; // write a block even when all are empty

    // Raw overrides of configuration fields, for tests of the extractor.
    std::optional<uint32_t> builtMarker;
    std::optional<uint32_t> entryPoint;
    std::optional<uint32_t> endRecordOffset;
    std::optional<uint32_t> totalSize;
    std::optional<uint32_t> stubCrc;

    bool primeOnly = false;        // --prime: only prime the extractor named

    // Entry names: the ANSI code page that UTF-8 names are converted to, and
    // (tests) a ZIP input carried as it is, without its entries checked or
    // mended for the extractor.
    uint32_t codePage = 1252;
    bool archiveAsItIs = false;

    // A spanned set (spanned.cpp): the capacity of each disk, 0 for a single
    // file, and the naming of the volumes after disk 1's program.
    uint64_t diskSize = 0;
    bool zipVolumes = false;

    // Encryption of the entries: with a password, every file entry, or those
    // whose names match one of `encryptOnly`; OPT_ENCRYPTED is set unless
    // `encryptedFlagClear` (tests) keeps it clear.
    std::optional<std::string> password;
    std::vector<std::string> encryptOnly;
    bool encryptedFlagClear = false;
};

// Little-endian access to byte buffers.
inline uint32_t Get16(const Bytes &b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
inline uint32_t Get32(const Bytes &b, size_t at)
{
    return Get16(b, at) | (uint32_t)Get16(b, at + 2) << 16;
}
inline void Put16(Bytes &b, size_t at, uint32_t v)
{
    b.at(at) = v & 0xFF;
    b.at(at + 1) = (v >> 8) & 0xFF;
}
inline void Put32(Bytes &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
inline void Append16(Bytes &b, uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Append32(Bytes &b, uint32_t v)
{
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}

// Files.
Bytes ReadFileBytes(const std::string &path, const std::string &what);
// Writes through a temporary file beside `path` and renames it into place,
// so that a failure leaves no half-written output.
void WriteFileAtomically(const std::string &path, const Bytes &data);
// The folder that holds the running mksfx.
std::string OwnFolder();

#endif
