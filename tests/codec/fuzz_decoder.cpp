// libFuzzer target: the decoder in memory mode over arbitrary bytes.
//
// Every input must end (no hang), read and write only inside its buffers
// (AddressSanitizer watches the exact-size input and output blocks), leave
// no table allocated, and give one of the decoder's results. When zlib's raw
// inflate accepts the input, our decoder must accept it too and give the
// same bytes; and in a block one byte too small it must fill the block to
// its last byte and fail.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/codec.h"
#include "tools/native/shim.h"

namespace {

const size_t OutputLimit = 1 << 20; // the largest output compared

struct Run {
    int Result;
    size_t Produced;
};

Run DecodeInto(const uint8_t *input, size_t size, uint8_t *block, size_t limit)
{
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1); // exactly the input's bytes
    memcpy(copy, input, size);
    State.InputCursor = copy;
    State.InputLeft = (LONG)size;
    State.OutputCursor = block;
    State.OutputLimit = block + limit;
    State.ChunkFill = 0;
    State.MemoryTarget = 1;
    Run run;
    run.Result = ExpandStream();
    State.MemoryTarget = 0;
    run.Produced = (size_t)(State.OutputCursor - block);
    State.InputCursor = nullptr;
    free(copy);
    return run;
}

// zlib's raw inflate into `out` (OutputLimit + 1 bytes); the length of the
// output when zlib accepts the stream and it fits OutputLimit, else -1.
long ZlibInflate(const uint8_t *input, size_t size, uint8_t *out)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return -1;
    stream.next_in = const_cast<uint8_t *>(input);
    stream.avail_in = (uInt)size;
    stream.next_out = out;
    stream.avail_out = (uInt)(OutputLimit + 1);
    int result = inflate(&stream, Z_FINISH);
    long produced = (long)stream.total_out;
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced <= (long)OutputLimit ? produced : -1;
}

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "fuzz_decoder: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (State.DecodeWindow == nullptr) {
        State.DecodeWindow = (BYTE *)calloc(SIZE_WINDOW_BLOCK, 1);
        State.OutputChunk = (BYTE *)calloc(SIZE_IO_BUFFER, 1);
        FillCrcByteTable();
    }
    long allocationsBefore = native::LiveAllocations;

    static uint8_t *const block = (uint8_t *)malloc(OutputLimit); // exactly OutputLimit bytes
    Run ours = DecodeInto(data, size, block, OutputLimit);
    if (ours.Result != DECODE_OK && ours.Result != DECODE_BAD_DATA &&
        ours.Result != DECODE_BAD_BLOCK)
        Fail("unknown result");
    if (ours.Produced > OutputLimit)
        Fail("output past the block");
    if (native::LiveAllocations != allocationsBefore)
        Fail("tables left allocated");

    static uint8_t *const expected = (uint8_t *)malloc(OutputLimit + 1);
    long produced = ZlibInflate(data, size, expected);
    if (produced >= 0) {
        if (ours.Result != DECODE_OK)
            Fail("zlib accepts a stream that we refuse");
        if (ours.Produced != (size_t)produced || memcmp(block, expected, ours.Produced) != 0)
            Fail("output differs from zlib's");
        if (produced > 0) {
            // One byte less room: the block fills to its end and the stream fails.
            size_t limit = (size_t)produced - 1;
            uint8_t *small = (uint8_t *)malloc(limit ? limit : 1); // exactly `limit` bytes
            Run cut = DecodeInto(data, size, small, limit);
            if (cut.Result != DECODE_BAD_DATA || cut.Produced != limit ||
                memcmp(small, expected, limit) != 0)
                Fail("a block one byte too small was not filled and refused");
            free(small);
        }
    }
    return 0;
}
