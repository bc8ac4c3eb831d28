// What the extraction tests share: ZIP archives built as bytes, message
// boxes answered and recorded inside the test program, a fresh folder per
// test, and the set-up of State that a finished file would get.
#ifndef OMBRIX_TESTS_EXTRACT_FIXTURE_H
#define OMBRIX_TESTS_EXTRACT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "boxes.h"
#include "core/state.h"

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const Bytes &data);
Bytes TextBytes(const std::string &text);
// Bytes that vary, so that a misplaced chunk shows.
Bytes PatternBytes(size_t size, unsigned seed = 1);

// One local entry as it is written; every field may be set to a wrong value.
struct ZipEntry {
    std::string Name;
    Bytes Data;             // what follows the name and extra field
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0x6000; // 12:00:00
    uint16_t Date = 0x5A21; // 2025-01-01
    uint32_t Crc = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    Bytes Extra;
    bool Descriptor = false; // write 16 descriptor bytes behind the data
};

// A stored entry with its sizes and CRC filled in.
ZipEntry StoredEntry(const std::string &name, const Bytes &content);
// A folder entry: the name ends in '/', no data.
ZipEntry FolderEntry(const std::string &name);

// Builds an archive record by record.
struct ZipWriter {
    Bytes Out;
    std::vector<ZipEntry> Written;
    void Raw(const Bytes &bytes);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void Local(const ZipEntry &entry);
    void Central(const std::string &name, const Bytes &extra = {}, const std::string &comment = "");
    // Central headers for every local entry written so far.
    void CentralDirectory();
    void End(const std::string &comment = "");
};


// Arms a recovery point, runs `step` and answers the code it returned with
// (0 when it came back by itself).
int RunGuarded(const std::function<void()> &step);

// A fresh folder under the temporary folder, removed with all it holds.
class ExtractTest : public ::testing::Test {
  protected:
    std::string Root;     // the test's folder, with a backslash at its end
    std::string Out;      // Root + "out": the destination folder (not created)
    std::string Archive;  // Root + "archive.zip"
    void SetUp() override;
    void TearDown() override;
    // Writes `prefix` and the archive to Archive and prepares State as set-up
    // does for a finished file whose archive starts behind `prefix`.
    void UseArchive(const Bytes &archive, const Bytes &prefix = {});
    // Runs an extraction as the Unzip command does.
    int Extract();
};

std::string ReadFileText(const std::string &path);
Bytes ReadFileBytes(const std::string &path);
bool Exists(const std::string &path);
bool IsFolder(const std::string &path);
void WriteFileBytes(const std::string &path, const Bytes &bytes);
void RemoveTree(const std::string &path);

#endif
