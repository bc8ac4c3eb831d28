// Archive input: the byte source over the program's own file and over a
// block in memory, and names read from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/input.h"
#include "deflate_stream.h"

namespace {

using streams::Bytes;

// The Windows and the native test programs may run side by side in the
// same folder: each has a file of its own.
#ifdef _WIN32
const char *const ArchiveName = "codec_input_test_win.bin";
#else
const char *const ArchiveName = "codec_input_test_native.bin";
#endif

// Writes `bytes` as the own file and opens it.
void OpenArchiveOf(const Bytes &bytes)
{
    streams::PrepareCodecState();
    FILE *file = std::fopen(ArchiveName, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    std::strcpy(State.OwnPath, ArchiveName);
    ASSERT_EQ(OpenOwnFile(), 0);
    State.InputLeft = 0;
    State.MemoryTarget = 0;
    State.Encrypted = 0;
    State.Spanned = 0;
}

void CloseArchive()
{
    _lclose(State.ArchiveHandle);
    State.ArchiveHandle = 0;
    std::remove(ArchiveName);
}

TEST(ArchiveInput, EntryDataComesInRefillsAndStopsAtItsEnd)
{
    Bytes file = streams::NoiseBytes(6000, 3);
    OpenArchiveOf(file);
    State.CurrentHeader.CompressedSize = 5000;
    // Bytes left in the buffer after each refill's first byte: refills of
    // 2,048, 2,048 and 904 bytes.
    for (size_t index = 0; index < 5000; index++) {
        WORD cell = 0xABCD;
        ASSERT_EQ(FetchInputByte(&cell), 8) << index;
        ASSERT_EQ(cell, file[index]) << index;
        if (index == 0 || index == 2048)
            EXPECT_EQ(State.InputLeft, 2047);
        if (index == 4096)
            EXPECT_EQ(State.InputLeft, 903);
    }
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 0u);
    WORD cell = 0x1234;
    EXPECT_EQ(FetchInputByte(&cell), 0);
    EXPECT_EQ(FetchInputByte(&cell), 0);
    EXPECT_EQ(cell, 0x1234); // left unchanged at the end
    // The file stands just after the entry's data.
    char next[5];
    ReadArchiveString(4, next);
    EXPECT_EQ(std::memcmp(next, file.data() + 5000, 4), 0);
    EXPECT_EQ(next[4], 0);
    CloseArchive();
}

TEST(ArchiveInput, EntryWithoutDataReadsNothing)
{
    Bytes file = streams::NoiseBytes(100, 4);
    OpenArchiveOf(file);
    State.CurrentHeader.CompressedSize = 0;
    WORD cell = 7;
    EXPECT_EQ(FetchInputByte(&cell), 0);
    EXPECT_EQ(cell, 7);
    char first[3];
    ReadArchiveString(2, first);
    EXPECT_EQ(std::memcmp(first, file.data(), 2), 0);
    CloseArchive();
}

TEST(ArchiveInput, NameOfLengthZeroIsALoneNul)
{
    OpenArchiveOf(Bytes(10, 'n'));
    char name[4] = {'Z', 'Z', 'Z', 'Z'};
    ReadArchiveString(0, name);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(name[1], 'Z');
    char text[11];
    ReadArchiveString(10, text); // nothing was read before
    EXPECT_EQ(std::string(text), std::string(10, 'n'));
    CloseArchive();
}

TEST(ArchiveInput, MemoryFormDeliversTheBlockThenEnds)
{
    streams::PrepareCodecState();
    const size_t lengths[] = {0, 1, 2048, 5000};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        Bytes block = streams::NoiseBytes(length, 5);
        State.CurrentHeader.CompressedSize = 12345; // left over from a run
        State.ArchiveHandle = HFILE_ERROR;          // never touched
        State.InputCursor = block.data();
        State.InputLeft = (LONG)length;
        State.MemoryTarget = 1;
        for (size_t index = 0; index < length; index++) {
            WORD cell;
            ASSERT_EQ(FetchInputByte(&cell), 8);
            ASSERT_EQ(cell, block[index]);
        }
        WORD cell = 0x55AA;
        EXPECT_EQ(FetchInputByte(&cell), 0);
        EXPECT_EQ(FetchInputByte(&cell), 0);
        EXPECT_EQ(cell, 0x55AA);
        EXPECT_EQ(State.CurrentHeader.CompressedSize, 12345u);
        State.MemoryTarget = 0;
        State.InputCursor = nullptr;
        State.ArchiveHandle = 0;
    }
}

} // namespace
