// Test helpers: Deflate streams written bit by bit, and the memory-mode
// runner.
#include "deflate_stream.h"

#include <cstring>

namespace streams {

namespace {

const int LengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LengthExtras[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int DistanceBases[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DistanceExtras[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const int CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

const size_t GuardBytes = 64;
const uint8_t GuardValue = 0xA5;

} // namespace

void BitWriter::Put(uint32_t value, unsigned count)
{
    for (unsigned bit = 0; bit < count; bit++) {
        if (Bits % 8 == 0)
            Out.push_back(0);
        if ((value >> bit) & 1)
            Out.back() |= (uint8_t)(1u << (Bits % 8));
        Bits++;
    }
}

void BitWriter::PutCode(uint32_t code, unsigned length)
{
    for (unsigned bit = length; bit-- > 0;)
        Put((code >> bit) & 1, 1);
}

void BitWriter::Align()
{
    while (Bits % 8 != 0)
        Put(0, 1);
}

std::vector<uint32_t> CanonicalCodes(const std::vector<int> &lengths)
{
    int countOf[17] = {};
    for (int length : lengths)
        countOf[length]++;
    countOf[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= 16; bits++) {
        code = (code + countOf[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t symbol = 0; symbol < lengths.size(); symbol++)
        if (lengths[symbol] != 0)
            codes[symbol] = next[lengths[symbol]]++;
    return codes;
}

void PutBlockHeader(BitWriter &out, bool last, int type)
{
    out.Put(last ? 1 : 0, 1);
    out.Put((uint32_t)type, 2);
}

void PutStoredBlock(BitWriter &out, bool last, const Bytes &bytes)
{
    PutBlockHeader(out, last, 0);
    out.Align();
    out.Put((uint32_t)bytes.size(), 16);
    out.Put(~(uint32_t)bytes.size() & 0xFFFF, 16);
    for (uint8_t byte : bytes)
        out.Put(byte, 8);
}

void PutFixedSymbol(BitWriter &out, int symbol)
{
    if (symbol <= 143)
        out.PutCode(0x30 + symbol, 8);
    else if (symbol <= 255)
        out.PutCode(0x190 + (symbol - 144), 9);
    else if (symbol <= 279)
        out.PutCode(symbol - 256, 7);
    else
        out.PutCode(0xC0 + (symbol - 280), 8);
}

void PutFixedDistanceCode(BitWriter &out, int code)
{
    out.PutCode((uint32_t)code, 5);
}

CodeAndExtra LengthCode(int length)
{
    int row = 28;
    while (LengthBases[row] > length)
        row--;
    return {257 + row, LengthExtras[row], length - LengthBases[row]};
}

CodeAndExtra DistanceCode(int distance)
{
    int row = 29;
    while (DistanceBases[row] > distance)
        row--;
    return {row, DistanceExtras[row], distance - DistanceBases[row]};
}

void PutFixedMatch(BitWriter &out, int length, int distance)
{
    CodeAndExtra len = LengthCode(length);
    PutFixedSymbol(out, len.Code);
    out.Put((uint32_t)len.ExtraValue, (unsigned)len.ExtraBits);
    CodeAndExtra dist = DistanceCode(distance);
    PutFixedDistanceCode(out, dist.Code);
    out.Put((uint32_t)dist.ExtraValue, (unsigned)dist.ExtraBits);
}

void DynamicCodes::Literal(BitWriter &out, int symbol) const
{
    out.PutCode(LitCodes[symbol], (unsigned)LitLengths[symbol]);
}

void DynamicCodes::Match(BitWriter &out, int length, int distance) const
{
    CodeAndExtra len = LengthCode(length);
    Literal(out, len.Code);
    out.Put((uint32_t)len.ExtraValue, (unsigned)len.ExtraBits);
    CodeAndExtra dist = DistanceCode(distance);
    out.PutCode(DistCodes[dist.Code], (unsigned)DistLengths[dist.Code]);
    out.Put((uint32_t)dist.ExtraValue, (unsigned)dist.ExtraBits);
}

DynamicCodes PutDynamicHeader(BitWriter &out, bool last, const std::vector<int> &litLengths,
                              const std::vector<int> &distLengths,
                              const std::vector<CodeLengthInstruction> *instructions,
                              const std::vector<int> *codeLengthLengths)
{
    // Default code-length code: 13 codes of 4 bits, 6 of 5 bits: complete.
    std::vector<int> clLengths(19);
    for (int symbol = 0; symbol < 19; symbol++)
        clLengths[symbol] = symbol < 13 ? 4 : 5;
    if (codeLengthLengths != nullptr)
        clLengths = *codeLengthLengths;
    std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);

    PutBlockHeader(out, last, 2);
    out.Put((uint32_t)(litLengths.size() - 257), 5);
    out.Put((uint32_t)(distLengths.size() - 1), 5);
    out.Put(19 - 4, 4);
    for (int position = 0; position < 19; position++)
        out.Put((uint32_t)clLengths[CodeLengthOrder[position]], 3);

    auto putLength = [&](int symbol, int extra) {
        out.PutCode(clCodes[symbol], (unsigned)clLengths[symbol]);
        if (symbol == 16)
            out.Put((uint32_t)extra, 2);
        else if (symbol == 17)
            out.Put((uint32_t)extra, 3);
        else if (symbol == 18)
            out.Put((uint32_t)extra, 7);
    };
    if (instructions != nullptr) {
        for (const CodeLengthInstruction &step : *instructions)
            putLength(step.Symbol, step.Extra);
    } else {
        for (int length : litLengths)
            putLength(length, 0);
        for (int length : distLengths)
            putLength(length, 0);
    }

    DynamicCodes codes;
    codes.LitLengths = litLengths;
    codes.DistLengths = distLengths;
    codes.LitCodes = CanonicalCodes(litLengths);
    codes.DistCodes = CanonicalCodes(distLengths);
    return codes;
}

std::vector<int> CompleteLengths(int count)
{
    int bits = 0;
    while ((1 << (bits + 1)) <= count)
        bits++;
    int extra = count - (1 << bits); // codes that split into two longer ones
    std::vector<int> lengths((size_t)count, bits);
    for (int symbol = 0; symbol < 2 * extra; symbol++)
        lengths[(size_t)symbol] = bits + 1;
    return lengths;
}

Decoded DecodeInMemory(const Bytes &stream, size_t limit)
{
    PrepareCodecState();
    Bytes block(limit + GuardBytes, GuardValue);
    Bytes input = stream; // exactly the stream's bytes, nothing behind them
    State.InputCursor = input.empty() ? nullptr : input.data();
    State.InputLeft = (LONG)input.size();
    State.OutputCursor = block.data();
    State.OutputLimit = block.data() + limit;
    State.ChunkFill = 0;
    State.MemoryTarget = 1;
    Decoded decoded;
    decoded.Result = ExpandStream();
    State.MemoryTarget = 0;
    State.InputCursor = nullptr;
    decoded.Output.assign(block.data(), State.OutputCursor);
    decoded.GuardIntact = true;
    for (size_t index = limit; index < block.size(); index++)
        if (block[index] != GuardValue)
            decoded.GuardIntact = false;
    decoded.ChunkFillAfter = State.ChunkFill;
    decoded.InputLeftAfter = State.InputLeft;
    return decoded;
}

Bytes NoiseBytes(size_t count, uint32_t seed)
{
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t index = 0; index < count; index++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[index] = (uint8_t)(state >> 24);
    }
    return bytes;
}

void PrepareCodecState()
{
    if (State.DecodeWindow == nullptr) {
        State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
        State.InputBuffer = (BYTE *)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, SIZE_IO_BUFFER);
        State.OutputChunk = (BYTE *)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, SIZE_IO_BUFFER);
        FillCrcByteTable();
    }
}

} // namespace streams
