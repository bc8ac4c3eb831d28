// Test helpers: Deflate streams written bit by bit, so that each test shows
// the exact blocks, codes and fields it feeds the decoder, and a runner
// that decodes a stream in memory mode into a guarded block.
#ifndef OMBRIX_TESTS_CODEC_DEFLATE_STREAM_H
#define OMBRIX_TESTS_CODEC_DEFLATE_STREAM_H

#include <cstdint>
#include <vector>

#include "codec/codec.h"

namespace streams {

using Bytes = std::vector<uint8_t>;

// Bits in the order Deflate packs them: each byte from its lowest bit up.
class BitWriter {
public:
    // A field of `count` bits, lowest bit first.
    void Put(uint32_t value, unsigned count);
    // A Huffman code of `length` bits, first bit of the code first.
    void PutCode(uint32_t code, unsigned length);
    // Zero bits up to the next byte boundary.
    void Align();
    unsigned BitCount() const { return Bits; }
    const Bytes &Data() const { return Out; }

private:
    Bytes Out;
    unsigned Bits = 0;
};

// Canonical codes (first bit highest) for a list of code lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<int> &lengths);

// Block headers.
void PutBlockHeader(BitWriter &out, bool last, int type);
// A whole stored block (header, alignment, LEN, NLEN, bytes).
void PutStoredBlock(BitWriter &out, bool last, const Bytes &bytes);

// Fixed code: a literal/length symbol (0 to 287), a distance code (0 to 31),
// and a whole match (length 3 to 258, distance 1 to 32,768).
void PutFixedSymbol(BitWriter &out, int symbol);
void PutFixedDistanceCode(BitWriter &out, int code);
void PutFixedMatch(BitWriter &out, int length, int distance);

// A length or distance split into its code and extra bits.
struct CodeAndExtra {
    int Code;        // literal/length symbol or distance code
    int ExtraBits;   // number of extra bits
    int ExtraValue;  // their value
};
CodeAndExtra LengthCode(int length);
CodeAndExtra DistanceCode(int distance);

// A dynamic block's header. `litLengths` (257 to 288 entries) and
// `distLengths` (1 to 32 entries) are sent as plain code-length symbols
// through a complete code-length code, unless `instructions` is given: then
// exactly those code-length symbols (symbol, extra-bits value) are sent.
struct DynamicCodes {
    std::vector<int> LitLengths, DistLengths;
    std::vector<uint32_t> LitCodes, DistCodes;
    void Literal(BitWriter &out, int symbol) const;
    void Match(BitWriter &out, int length, int distance) const;
    void EndOfBlock(BitWriter &out) const { Literal(out, 256); }
};
struct CodeLengthInstruction {
    int Symbol;
    int Extra;
};
DynamicCodes PutDynamicHeader(BitWriter &out, bool last, const std::vector<int> &litLengths,
                              const std::vector<int> &distLengths,
                              const std::vector<CodeLengthInstruction> *instructions = nullptr,
                              const std::vector<int> *codeLengthLengths = nullptr);

// Lengths of a complete code over `count` symbols (all of them used).
std::vector<int> CompleteLengths(int count);

// A stream decoded in memory mode into a block of `limit` bytes followed by
// guard bytes that must stay untouched.
struct Decoded {
    int Result;
    Bytes Output;        // what lies between the block's start and OutputCursor
    bool GuardIntact;    // no byte at or past the limit was written
    DWORD ChunkFillAfter;
    LONG InputLeftAfter;
};
Decoded DecodeInMemory(const Bytes &stream, size_t limit);

// Bytes that do not repeat in any short pattern.
Bytes NoiseBytes(size_t count, uint32_t seed);

// Allocates the window and buffers of State once and fills the CRC table.
void PrepareCodecState();

} // namespace streams

#endif
