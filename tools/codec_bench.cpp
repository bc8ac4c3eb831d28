// Benchmark: our decoder and CRC-32 against zlib's inflate and crc32 on the
// same data. Prints MB/s of decoded output (MB = 10^6 bytes) for each and
// the ratio ours/zlib.
//
// Two builds of this file: a native one, optimised, against the system's
// zlib; and one for Windows, linked with the codec as the extractor is
// built (its target, its flags) and with zlib built for the same target,
// run under Wine. Each line names its build.
//
// codec_bench [megabytes] [files...]: each kind of generated data of that
// size, then each file given.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/codec.h"
#include "corpus.h"

using corpus::Bytes;

namespace {

#ifdef _WIN32
const char BUILD_NAME[] = "shipped build";
#else
const char BUILD_NAME[] = "native";
#endif

using Clock = std::chrono::steady_clock;

// Runs `work` repeatedly for at least `minimum` seconds and answers the
// fastest run's seconds: the machine may be busy with other work, and the
// fastest run is the one least disturbed by it.
template <typename Work> double SecondsPerRun(Work work, double minimum = 0.8)
{
    double best = 1e9, total = 0;
    do {
        Clock::time_point start = Clock::now();
        work();
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        best = elapsed < best ? elapsed : best;
        total += elapsed;
    } while (total < minimum);
    return best;
}

bool OurInflate(const Bytes &stream, Bytes &out)
{
    State.InputCursor = const_cast<BYTE *>(stream.data());
    State.InputLeft = (LONG)stream.size();
    State.OutputCursor = out.data();
    State.OutputLimit = out.data() + out.size();
    State.ChunkFill = 0;
    State.MemoryTarget = 1;
    int result = ExpandStream();
    State.MemoryTarget = 0;
    return result == DECODE_OK && State.OutputCursor == out.data() + out.size();
}

bool ZlibInflateInto(const Bytes &stream, Bytes &out)
{
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = (uInt)stream.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// Inflate ratios of every line, and of the lines of compressible data:
// zlib turns noise into stored blocks, whose speed is that of a copy.
double RatioSum, RatioCount, CompressibleSum, CompressibleCount;

void Measure(const char *name, const Bytes &data, bool stored = false)
{
    Bytes stream = corpus::Compress(data, 6, Z_DEFAULT_STRATEGY);
    Bytes out(data.size());
    if (!OurInflate(stream, out) || out != data) {
        std::printf("%s: %-10s our decoder FAILED\n", BUILD_NAME, name);
        std::exit(1);
    }
    double megabytes = data.size() / 1e6;
    double ours = megabytes / SecondsPerRun([&] { OurInflate(stream, out); });
    double zlib = megabytes / SecondsPerRun([&] { ZlibInflateInto(stream, out); });
    volatile DWORD sink = 0;
    double crcOurs = megabytes / SecondsPerRun([&] {
        State.CrcRegister = 0xFFFFFFFF;
        AccumulateCrc(data.data(), (DWORD)data.size());
        sink = sink + State.CrcRegister;
    });
    double crcZlib = megabytes / SecondsPerRun([&] {
        sink = sink + (DWORD)crc32(0, data.data(), (uInt)data.size());
    });
    std::printf("%s: %-10s %6.1f MB -> %6.1f MB  inflate: ours %7.1f MB/s  zlib %7.1f MB/s  "
                "ratio %.2f   crc32: ours %7.1f MB/s  zlib %7.1f MB/s  ratio %.2f\n",
                BUILD_NAME, name, megabytes, stream.size() / 1e6, ours, zlib, ours / zlib, crcOurs,
                crcZlib, crcOurs / crcZlib);
    RatioSum += ours / zlib;
    RatioCount += 1;
    if (!stored) {
        CompressibleSum += ours / zlib;
        CompressibleCount += 1;
    }
}

Bytes ReadFile(const char *path)
{
    Bytes bytes;
    if (FILE *file = std::fopen(path, "rb")) {
        unsigned char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    size_t megabytes = argc > 1 ? (size_t)std::atoi(argv[1]) : 8;
    size_t size = megabytes * 1000 * 1000;
    State.DecodeWindow = (BYTE *)calloc(SIZE_WINDOW_BLOCK, 1);
    State.OutputChunk = (BYTE *)calloc(SIZE_IO_BUFFER, 1);
    FillCrcByteTable();
    std::printf("%s: zlib %s, level 6 streams, fastest of repeated runs\n", BUILD_NAME,
                zlibVersion());
    Measure("text", corpus::Text(size, 1));
    Measure("source", corpus::SourceCode(size, 2));
    Measure("binary", corpus::Binary(size));
    Measure("noise", corpus::Noise(size, 4), true);
    for (int index = 2; index < argc; index++) {
        Bytes file = ReadFile(argv[index]);
        if (!file.empty()) {
            std::string name = argv[index];
            name = name.substr(name.find_last_of("/\\") + 1);
            Measure(name.c_str(), file);
        }
    }
    std::printf("mean inflate ratio ours/zlib on compressible data (%s): %.2f\n", BUILD_NAME,
                CompressibleSum / CompressibleCount);
    std::printf("mean inflate ratio ours/zlib (%s): %.2f\n", BUILD_NAME, RatioSum / RatioCount);
    return 0;
}
