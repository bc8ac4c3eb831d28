// Failures that end the operation through the recovery point: allocation
// failures in the table builder, and short reads of the archive. Native
// build only: the allocator and the fatal reports are the shim's.
#include "support/guarded.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/tables.h"
#include "core/input.h"
#include "core/recovery.h"
#include "deflate_stream.h"
#include "tools/native/shim.h"

namespace {

using streams::Bytes;

// Runs `body` under a recovery point; answers the code it returned with, or
// 0 when it finished.
template <typename Body> int Guarded(Body body)
{
    return RunUnderRecoveryPoint(body);
}

std::vector<WORD> FixedLitLengths()
{
    std::vector<WORD> lengths(288);
    for (int symbol = 0; symbol < 288; symbol++)
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    return lengths;
}

TEST(OutOfMemory, TablesOfTheBuildAreReleasedBeforeTheMessage)
{
    const WORD bases[31] = {};
    const WORD extras[31] = {};
    const long failures[] = {1, 2, 50, 105};
    for (long failAt : failures) {
        SCOPED_TRACE(failAt);
        native::ResetShim();
        long before = native::LiveAllocations;
        std::vector<WORD> lengths = FixedLitLengths();
        DecodingTable *volatile table = nullptr;
        native::FailAllocationNumber = failAt;
        int code = Guarded([&] {
            DecodingTable *built = nullptr;
            int bits = 7;
            BuildDecodingTables(lengths.data(), 288, 257, bases, extras, &built, &bits);
            table = built;
        });
        EXPECT_EQ(code, RECOVERY_ABORTED);
        EXPECT_EQ(native::LastFatalText, "not enough memory");
        EXPECT_EQ(native::LiveAllocations, before);
        EXPECT_EQ(table, nullptr);
    }
    native::ResetShim();
}

// The second table of a fixed block fails: the first one is released by
// the next stream, so nothing stays allocated.
TEST(OutOfMemory, TablesHeldByAnAbandonedStreamGoWithTheNextStream)
{
    native::ResetShim();
    streams::PrepareCodecState();
    long before = native::LiveAllocations;
    streams::BitWriter out;
    streams::PutBlockHeader(out, true, 1);
    streams::PutFixedSymbol(out, 'a');
    streams::PutFixedSymbol(out, 256);
    Bytes stream = out.Data();
    native::FailAllocationNumber = 106; // the distance table
    int code = Guarded([&] { streams::DecodeInMemory(stream, 100); });
    EXPECT_EQ(code, RECOVERY_ABORTED);
    State.MemoryTarget = 0;
    EXPECT_GT(native::LiveAllocations, before);
    native::ResetShim();
    streams::Decoded decoded = streams::DecodeInMemory(stream, 100);
    EXPECT_EQ(decoded.Result, DECODE_OK);
    EXPECT_EQ(native::LiveAllocations, before);
}

TEST(OutOfMemory, EveryBlockReleasesItsTables)
{
    native::ResetShim();
    streams::PrepareCodecState();
    long before = native::LiveAllocations;
    streams::BitWriter out;
    streams::PutBlockHeader(out, false, 1);
    streams::PutFixedSymbol(out, 256);
    streams::PutBlockHeader(out, true, 1);
    streams::PutFixedSymbol(out, 287); // bad data
    streams::Decoded decoded = streams::DecodeInMemory(out.Data(), 100);
    EXPECT_EQ(decoded.Result, DECODE_BAD_DATA);
    EXPECT_EQ(native::LiveAllocations, before);
}

const char *const ArchiveName = "codec_fatal_test.bin";

void WriteArchive(const Bytes &bytes)
{
    FILE *file = std::fopen(ArchiveName, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::strcpy(State.OwnPath, ArchiveName);
}

TEST(ReadErrors, ShortReadsEndWithTheirCodes)
{
    streams::PrepareCodecState();
    WriteArchive(Bytes(3000, 'r'));

    // An entry that claims more data than the single file holds.
    native::ResetShim();
    ASSERT_EQ(OpenOwnFile(), 0);
    State.CurrentHeader.CompressedSize = 5000;
    State.InputLeft = 0;
    State.Spanned = 0;
    long delivered = 0;
    int code = Guarded([&] {
        WORD cell;
        while (FetchInputByte(&cell) != 0)
            delivered++;
    });
    EXPECT_EQ(code, RECOVERY_ABORTED);
    EXPECT_EQ(native::LastReadErrorCode, READ_ERROR_ENTRY_DATA);
    EXPECT_EQ(delivered, 2048);
    _lclose(State.ArchiveHandle);

    // A name longer than what is left of the file.
    native::ResetShim();
    ASSERT_EQ(OpenOwnFile(), 0);
    char name[SIZE_MAX_ENTRY_NAME + 1];
    char skip[2049];
    ReadArchiveString(2048, skip);
    ReadArchiveString(900, skip);
    code = Guarded([&] { ReadArchiveString(100, name); });
    EXPECT_EQ(code, RECOVERY_ABORTED);
    EXPECT_EQ(native::LastReadErrorCode, READ_ERROR_ENTRY_NAME);
    _lclose(State.ArchiveHandle);
    std::remove(ArchiveName);

    // The own file cannot be opened.
    native::ResetShim();
    std::strcpy(State.OwnPath, "no such file here");
    code = Guarded([&] { OpenOwnFile(); });
    EXPECT_EQ(code, RECOVERY_ABORTED);
    EXPECT_EQ(native::LastFatalText, TEXT_HEADER_CORRUPT);
    State.ArchiveHandle = 0;
}

} // namespace
