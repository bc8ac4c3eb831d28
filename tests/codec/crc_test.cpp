// CRC-32: the table, the register protocol, and known values.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/codec.h"
#include "deflate_stream.h"

namespace {

DWORD CrcOf(const void *bytes, size_t count)
{
    State.CrcRegister = 0xFFFFFFFF;
    AccumulateCrc((const BYTE *)bytes, (DWORD)count);
    return ~State.CrcRegister;
}

TEST(Crc, TableEntriesMatchThePublishedTable)
{
    streams::PrepareCodecState();
    struct Case {
        DWORD Index, Value;
    } const cases[] = {
        {0, 0x00000000}, {1, 0x77073096}, {2, 0xEE0E612C}, {128, 0xEDB88320},
        {255, 0x2D02EF8D},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DeriveCrcEntry(c.Index), c.Value) << c.Index;
        EXPECT_EQ(State.CrcByteTable[c.Index], c.Value) << c.Index;
    }
}

TEST(Crc, KnownValues)
{
    streams::PrepareCodecState();
    struct Case {
        const char *Text;
        DWORD Crc;
    } const cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CrcOf(c.Text, strlen(c.Text)), c.Crc) << c.Text;
}

TEST(Crc, LengthZeroLeavesTheRegister)
{
    streams::PrepareCodecState();
    State.CrcRegister = 0x12345678;
    AccumulateCrc((const BYTE *)"x", 0);
    EXPECT_EQ(State.CrcRegister, 0x12345678u);
}

TEST(Crc, PiecesGiveTheSameRegisterAsOneRun)
{
    streams::PrepareCodecState();
    streams::Bytes data = streams::NoiseBytes(5000, 7);
    DWORD whole = CrcOf(data.data(), data.size());
    const size_t splits[][2] = {{0, 0}, {1, 1}, {2047, 2048}, {2048, 4096}, {4999, 5000}};
    for (const auto &split : splits) {
        State.CrcRegister = 0xFFFFFFFF;
        AccumulateCrc(data.data(), (DWORD)split[0]);
        AccumulateCrc(data.data() + split[0], (DWORD)(split[1] - split[0]));
        AccumulateCrc(data.data() + split[1], (DWORD)(data.size() - split[1]));
        EXPECT_EQ(~State.CrcRegister, whole) << split[0] << "," << split[1];
    }
}

} // namespace
