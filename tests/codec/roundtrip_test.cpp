// Round trips against zlib: streams that zlib's deflate makes, for every
// level and strategy and for several kinds and sizes of data, decode to the
// original bytes, and the CRC-32 equals zlib's crc32. Native build only.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "corpus.h"
#include "deflate_stream.h"
#include "tools/native/shim.h"

namespace {

using corpus::Bytes;

struct Strategy {
    const char *Name;
    int Value;
} const Strategies[] = {
    {"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"huffman-only", Z_HUFFMAN_ONLY},
    {"rle", Z_RLE},                  {"fixed", Z_FIXED},
};

DWORD OurCrc(const Bytes &data)
{
    State.CrcRegister = 0xFFFFFFFF;
    AccumulateCrc(data.data(), (DWORD)data.size());
    return ~State.CrcRegister;
}

DWORD ZlibCrc(const Bytes &data)
{
    return (DWORD)crc32(crc32(0, nullptr, 0), data.data(), (uInt)data.size());
}

// Decodes into a block of exactly the original's size.
void ExpectMemoryRoundTrip(const Bytes &data, const Bytes &stream)
{
    streams::Decoded decoded = streams::DecodeInMemory(stream, data.size());
    ASSERT_EQ(decoded.Result, DECODE_OK);
    ASSERT_EQ(decoded.Output.size(), data.size());
    ASSERT_TRUE(decoded.Output == data);
    ASSERT_TRUE(decoded.GuardIntact);
    ASSERT_EQ(OurCrc(decoded.Output), ZlibCrc(data));
}

// Reads the stream as an entry of a file and collects the sink's chunks and
// the last, partial chunk, running the CRC as the extraction does.
void ExpectFileRoundTrip(const Bytes &data, const Bytes &stream)
{
    const char *name = "codec_roundtrip_entry.bin";
    FILE *file = std::fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), file);
    std::fclose(file);
    std::strcpy(State.OwnPath, name);
    OpenOwnFile();
    native::ResetShim();
    State.CurrentHeader.CompressedSize = (DWORD)stream.size();
    State.InputLeft = 0;
    State.ChunkFill = 0;
    State.OutputCursor = State.OutputChunk;
    State.CrcRegister = 0xFFFFFFFF;
    int result = ExpandStream();
    AccumulateCrc(State.OutputChunk, State.ChunkFill);
    Bytes out = native::SinkBytes;
    out.insert(out.end(), State.OutputChunk, State.OutputChunk + State.ChunkFill);
    _lclose(State.ArchiveHandle);
    std::remove(name);
    ASSERT_EQ(result, DECODE_OK);
    ASSERT_TRUE(out == data);
    ASSERT_EQ(native::SinkChunks, (long)(data.size() / SIZE_CHUNK));
    ASSERT_EQ(~State.CrcRegister, ZlibCrc(data));
    ASSERT_EQ(State.CurrentHeader.CompressedSize, 0u); // the whole entry was read
}

TEST(RoundTrip, SmallAndMediumSizesAtEveryLevelAndStrategy)
{
    streams::PrepareCodecState();
    const size_t sizes[] = {0, 1, 100, 2048, 32767, 32768, 32769, 100000};
    for (const corpus::Kind &kind : corpus::Kinds())
        for (size_t size : sizes) {
            Bytes data = kind.Make(size, (uint32_t)size);
            for (const Strategy &strategy : Strategies)
                for (int level = 0; level <= 9; level++) {
                    SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(size) + " " +
                                 strategy.Name + " level " + std::to_string(level));
                    Bytes stream = corpus::Compress(data, level, strategy.Value);
                    ExpectMemoryRoundTrip(data, stream);
                    if (level == 6 || level == 1)
                        ExpectFileRoundTrip(data, stream);
                }
        }
}

TEST(RoundTrip, SeveralMegabytes)
{
    streams::PrepareCodecState();
    const size_t sizes[] = {1 << 20, 3 * 1000 * 1000 + 17};
    for (const corpus::Kind &kind : corpus::Kinds())
        for (size_t size : sizes) {
            Bytes data = kind.Make(size, 77);
            struct Setting {
                int Level, Strategy;
            } const settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                                  {6, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                                  {6, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},
                                  {6, Z_RLE},              {6, Z_FIXED}};
            for (const Setting &setting : settings) {
                SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(size) + " level " +
                             std::to_string(setting.Level) + " strategy " +
                             std::to_string(setting.Strategy));
                Bytes stream = corpus::Compress(data, setting.Level, setting.Strategy);
                ExpectMemoryRoundTrip(data, stream);
                if (setting.Level == 6 && setting.Strategy == Z_DEFAULT_STRATEGY)
                    ExpectFileRoundTrip(data, stream);
            }
        }
}

// Every prefix of a stream that is shorter than the stream fails cleanly,
// and never produces more than the whole stream would.
TEST(RoundTrip, TruncatedStreamsFail)
{
    streams::PrepareCodecState();
    Bytes data = corpus::Text(70000, 3);
    for (int level : {0, 1, 9}) {
        Bytes stream = corpus::Compress(data, level, Z_DEFAULT_STRATEGY);
        for (size_t cut = 0; cut < stream.size(); cut += 1 + cut / 7) {
            Bytes part(stream.begin(), stream.begin() + (long)cut);
            streams::Decoded decoded = streams::DecodeInMemory(part, data.size());
            ASSERT_NE(decoded.Result, DECODE_OK) << cut;
            ASSERT_TRUE(decoded.GuardIntact);
            ASSERT_TRUE(std::equal(decoded.Output.begin(), decoded.Output.end(), data.begin()))
                << cut;
        }
    }
}

} // namespace
