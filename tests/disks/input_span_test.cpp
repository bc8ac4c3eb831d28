// The byte source across the volumes of a spanned set, natively: a volume
// that ends inside a refill, at a refill's end, and an empty next volume.
// The native SwitchToDisk opens the volume files the test names, so this
// tests the reader's side of a disk change, not the prompts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/disks.h"
#include "core/input.h"
#include "tools/native/shim.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes CountingBytes(size_t count, BYTE start)
{
    Bytes bytes(count);
    for (size_t index = 0; index < count; index++)
        bytes[index] = (BYTE)(start + index * 7);
    return bytes;
}

struct SpanCase {
    const char *name;
    std::vector<size_t> volumeSizes; // disk 1, disk 2, ...
    DWORD compressedSize;            // the entry's data, from disk 1's start
    std::vector<LONG> refills;       // InputLeft + 1 after each refill's first byte
    std::vector<WORD> disksAsked;
    size_t delivered; // bytes delivered before the first 0
};

class SpannedInput : public testing::TestWithParam<SpanCase> {};

TEST_P(SpannedInput, DataContinuesOnTheNextDisk)
{
    const SpanCase &one = GetParam();
    native::ResetShim();
    if (State.InputBuffer == nullptr)
        State.InputBuffer = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
    Bytes whole; // every volume's bytes, one after another
    for (size_t disk = 0; disk < one.volumeSizes.size(); disk++) {
        Bytes volume = CountingBytes(one.volumeSizes[disk], (BYTE)(disk * 50));
        std::string path = std::string("disks_span_") + one.name + std::to_string(disk + 1);
        FILE *file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(volume.data(), 1, volume.size(), file);
        std::fclose(file);
        native::VolumePaths.push_back(path);
        whole.insert(whole.end(), volume.begin(), volume.end());
    }
    State.Spanned = 1;
    State.ExeVolumes = 0;
    State.Encrypted = 0;
    State.MemoryTarget = 0;
    State.ArchiveHandle = 0;
    State.InputLeft = 0;

    RecoveryContext point;
    State.RecoveryPoint = &point;
    if (__builtin_setjmp(point.Jump)) {
        FAIL() << "fatal: " << native::LastFatalText;
        return;
    }
    SwitchToDisk(1, 0);
    native::DisksAsked.clear();
    State.CurrentHeader.CompressedSize = one.compressedSize;

    std::vector<LONG> refills;
    size_t delivered = 0;
    WORD cell;
    while (FetchInputByte(&cell) == 8) {
        if (State.InputCursor == State.InputBuffer + 1)
            refills.push_back(State.InputLeft + 1);
        ASSERT_LT(delivered, whole.size());
        ASSERT_EQ(cell, whole[delivered]) << "byte " << delivered;
        delivered++;
    }
    EXPECT_EQ(FetchInputByte(&cell), 0); // and stays at its end
    EXPECT_EQ(delivered, one.delivered);
    EXPECT_EQ(refills, one.refills);
    EXPECT_EQ(native::DisksAsked, one.disksAsked);
    EXPECT_EQ(State.CurrentHeader.CompressedSize, 0u);
    State.RecoveryPoint = nullptr;
    _lclose(State.ArchiveHandle);
    State.ArchiveHandle = 0;
    for (const std::string &path : native::VolumePaths)
        std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, SpannedInput,
    testing::Values(
        // 300 of 2,048 bytes: the refill keeps them; disk 2 at once; the
        // next refill reads from its first byte.
        SpanCase{"EndsInsideARefill", {300, 5000}, 2000, {300, 1700}, {2}, 2000},
        // The volume ends where a refill ends: the next refill reads 0,
        // asks for disk 2 and reads again there.
        SpanCase{"EndsWithARefill", {2048, 5000}, 3000, {2048, 952}, {2}, 3000},
        // Two short volumes in a row, then the rest.
        SpanCase{"TwoShortVolumes", {100, 100, 5000}, 1000, {100, 100, 800}, {2, 3}, 1000},
        // The next volume has nothing: the entry's input ends there, and no
        // further disk is asked for.
        SpanCase{"EmptyNextVolume", {2048, 0, 10}, 3000, {2048}, {2}, 2048}),
    [](const testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

} // namespace
