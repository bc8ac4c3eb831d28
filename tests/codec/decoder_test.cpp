// The Deflate decoder in memory mode: hand-written streams, each showing
// the blocks and codes it is made of, with their results and output.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "deflate_stream.h"

namespace {

using streams::BitWriter;
using streams::Bytes;

const size_t Roomy = 200000; // a target block larger than any case's output

Bytes Text(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes first, const Bytes &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Copies a match onto `out` the way LZ77 defines it.
void CopyMatch(Bytes &out, size_t length, size_t distance)
{
    for (size_t index = 0; index < length; index++)
        out.push_back(out[out.size() - distance]);
}

// A fixed block of literals and a final end-of-block code.
Bytes FixedLiterals(const Bytes &literals, bool last = true)
{
    BitWriter out;
    streams::PutBlockHeader(out, last, 1);
    for (uint8_t byte : literals)
        streams::PutFixedSymbol(out, byte);
    streams::PutFixedSymbol(out, 256);
    return out.Data();
}

// A small dynamic code: 'a' 1 bit, end-of-block 2 bits, 'b' and 'c' 3 bits;
// longest 3, so the lookup reads 3 bits even for the 2-bit end-of-block.
std::vector<int> SmallLitLengths()
{
    std::vector<int> lengths(257, 0);
    lengths['a'] = 1;
    lengths[256] = 2;
    lengths['b'] = 3;
    lengths['c'] = 3;
    return lengths;
}

// A dynamic block with SmallLitLengths whose end-of-block code ends exactly
// on the last bit of the last byte: its lookup needs a filler byte.
Bytes StreamEndingInsideLookahead()
{
    BitWriter out;
    streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, SmallLitLengths(), {0});
    codes.Literal(out, 'b');
    codes.Literal(out, 'c');
    while ((out.BitCount() + 2) % 8 != 0)
        codes.Literal(out, 'a');
    codes.EndOfBlock(out);
    return out.Data();
}

Bytes ExpectedOfStreamEndingInsideLookahead()
{
    // As many 'a's as the padding took: recompute the same way.
    BitWriter out;
    streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, SmallLitLengths(), {0});
    codes.Literal(out, 'b');
    codes.Literal(out, 'c');
    Bytes expected = Text("bc");
    while ((out.BitCount() + 2) % 8 != 0) {
        codes.Literal(out, 'a');
        expected.push_back('a');
    }
    return expected;
}

// A dynamic block header with HLIT and HDIST given directly and nothing
// after it (the counts are refused before anything else is read).
Bytes CountsOnly(int hlit, int hdist)
{
    BitWriter out;
    streams::PutBlockHeader(out, true, 2);
    out.Put((uint32_t)hlit, 5);
    out.Put((uint32_t)hdist, 5);
    out.Put(15, 4);
    for (int position = 0; position < 19; position++)
        out.Put(4, 3);
    return out.Data();
}

// Literal/length lengths of 257 symbols with 'x' and end-of-block used.
std::vector<int> TwoSymbolLitLengths()
{
    std::vector<int> lengths(257, 0);
    lengths['x'] = 1;
    lengths[256] = 1;
    return lengths;
}

// A dynamic block whose code lengths are sent by `instructions`, holding
// the literal 'x' and the end of the block.
Bytes RepeatBlock(const std::vector<streams::CodeLengthInstruction> &steps,
                  std::vector<int> litLengths, std::vector<int> distLengths)
{
    BitWriter out;
    streams::DynamicCodes codes =
        streams::PutDynamicHeader(out, true, litLengths, distLengths, &steps);
    codes.Literal(out, 'x');
    codes.EndOfBlock(out);
    return out.Data();
}

struct DecoderCase {
    const char *Name;
    std::function<Bytes()> Stream;
    size_t Limit;
    int Result;
    std::function<Bytes()> Expected; // the output; for failures what was drained
};

std::vector<DecoderCase> Cases()
{
    static const Bytes noise = streams::NoiseBytes(40000, 1);
    auto prefix = [](size_t count) { return Bytes(noise.begin(), noise.begin() + count); };
    std::vector<DecoderCase> cases = {
        {"fixed block with only end-of-block", [] { return FixedLiterals({}); }, Roomy,
         DECODE_OK, [] { return Bytes(); }},
        {"empty final stored block, junk pad bits",
         [] { return Bytes{0xF9, 0x00, 0x00, 0xFF, 0xFF}; }, Roomy, DECODE_OK,
         [] { return Bytes(); }},
        {"stored LEN not the complement of NLEN",
         [] { return Bytes{0x01, 0x01, 0x00, 0xFF, 0xFF, 'z'}; }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"block type 3", [] { return Bytes{0x07, 0x00}; }, Roomy, DECODE_BAD_BLOCK,
         [] { return Bytes(); }},
        {"stored bytes straddle a window drain",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, false, prefix(30000));
             streams::PutStoredBlock(out, true, Bytes(noise.begin() + 30000, noise.begin() + 35000));
             return out.Data();
         },
         Roomy, DECODE_OK, [=] { return prefix(35000); }},
        {"exactly 32,768 bytes",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, true, prefix(32768));
             return out.Data();
         },
         Roomy, DECODE_OK, [=] { return prefix(32768); }},
        {"stored block one byte short of filling the window",
         [=] {
             // The missing last byte would be the one that fills the window:
             // no filler byte may reach the output with the drain.
             BitWriter out;
             streams::PutStoredBlock(out, true, prefix(32768));
             Bytes stream = out.Data();
             stream.pop_back();
             return stream;
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"literal then length 258 at distance 1",
         [] {
             BitWriter out;
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedSymbol(out, 'q');
             streams::PutFixedMatch(out, 258, 1);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_OK, [] { return Bytes(259, 'q'); }},
        {"distance 32,768",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, false, prefix(32768));
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedMatch(out, 5, 32768);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_OK,
         [=] {
             Bytes expected = prefix(32768);
             CopyMatch(expected, 5, 32768);
             return expected;
         }},
        {"copy whose source wraps the window's end",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, false, prefix(32778));
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedMatch(out, 30, 20);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_OK,
         [=] {
             Bytes expected = prefix(32778);
             CopyMatch(expected, 30, 20);
             return expected;
         }},
        {"copy whose destination wraps the window's end",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, false, prefix(32760));
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedMatch(out, 258, 300);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_OK,
         [=] {
             Bytes expected = prefix(32760);
             CopyMatch(expected, 258, 300);
             return expected;
         }},
        {"last code inside the lookahead takes filler", StreamEndingInsideLookahead, Roomy,
         DECODE_OK, ExpectedOfStreamEndingInsideLookahead},
        {"the same stream one byte short",
         [] {
             Bytes stream = StreamEndingInsideLookahead();
             stream.pop_back();
             return stream;
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"empty input", [] { return Bytes(); }, Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"last-block bit 0 at the end of the data",
         [] { return FixedLiterals(Text("ab"), false); }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"HLIT 29 and HDIST 29 accepted",
         [] {
             BitWriter out;
             streams::DynamicCodes codes = streams::PutDynamicHeader(
                 out, true, streams::CompleteLengths(286), streams::CompleteLengths(30));
             codes.Literal(out, 'm');
             codes.Match(out, 100, 1);
             codes.Match(out, 227, 101);
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_OK,
         [] {
             Bytes expected = Text("m");
             CopyMatch(expected, 100, 1);
             CopyMatch(expected, 227, 101);
             return expected;
         }},
        {"HLIT 30", [] { return CountsOnly(30, 0); }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"HLIT 31", [] { return CountsOnly(31, 0); }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"HDIST 30", [] { return CountsOnly(0, 30); }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"HDIST 31", [] { return CountsOnly(0, 31); }, Roomy, DECODE_BAD_DATA,
         [] { return Bytes(); }},
        {"repeat ending exactly at the last length",
         [] {
             // 'x' (120) and 256 at 1 bit: 120 zeros, 1, 135 zeros, 1, and
             // the three distance lengths by one repeat of 3 zeros.
             return RepeatBlock({{18, 120 - 11}, {1, 0}, {18, 135 - 11}, {1, 0}, {17, 0}},
                                TwoSymbolLitLengths(), std::vector<int>(3, 0));
         },
         Roomy, DECODE_OK, [] { return Text("x"); }},
        {"repeat one past the last length",
         [] {
             return RepeatBlock({{18, 120 - 11}, {1, 0}, {18, 135 - 11}, {1, 0}, {17, 0}},
                                TwoSymbolLitLengths(), std::vector<int>(2, 0));
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"repeat running from literal into distance lengths",
         [] {
             // 258 literal/length symbols: the 4 zeros after 256 cover 257
             // and run on into the three distance lengths.
             std::vector<int> lengths = TwoSymbolLitLengths();
             lengths.push_back(0);
             return RepeatBlock({{18, 120 - 11}, {1, 0}, {18, 135 - 11}, {1, 0}, {17, 1}},
                                lengths, std::vector<int>(3, 0));
         },
         Roomy, DECODE_OK, [] { return Text("x"); }},
        {"repeat code 16 first repeats length 0",
         [] {
             return RepeatBlock({{16, 3}, {18, 114 - 11}, {1, 0}, {18, 135 - 11}, {1, 0}, {0, 0}},
                                TwoSymbolLitLengths(), std::vector<int>(1, 0));
         },
         Roomy, DECODE_OK, [] { return Text("x"); }},
        {"no distance code, literals only",
         [] {
             BitWriter out;
             streams::DynamicCodes codes =
                 streams::PutDynamicHeader(out, true, SmallLitLengths(), {0});
             codes.Literal(out, 'a');
             codes.Literal(out, 'b');
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_OK, [] { return Text("ab"); }},
        {"no distance code, and a length code",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             lengths.push_back(3); // symbol 257, length 3: 'c' becomes 4 bits
             lengths['c'] = 4;
             lengths.back() = 4;
             BitWriter out;
             streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, lengths, {0});
             codes.Literal(out, 'a');
             codes.Literal(out, 257);
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"distance code of a single 1-bit code",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             lengths['c'] = 4;
             lengths.push_back(4); // 257: length 3
             BitWriter out;
             streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, lengths, {1});
             codes.Literal(out, 'a');
             codes.Match(out, 3, 1);
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_OK, [] { return Text("aaaa"); }},
        {"the other pattern of a single 1-bit distance code",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             lengths['c'] = 4;
             lengths.push_back(4);
             BitWriter out;
             streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, lengths, {1});
             codes.Literal(out, 'a');
             codes.Literal(out, 257);
             out.Put(1, 1); // the distance pattern no symbol takes
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"fixed symbol 286",
         [] {
             BitWriter out;
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedSymbol(out, 'a');
             streams::PutFixedSymbol(out, 286);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"fixed symbol 287",
         [] {
             BitWriter out;
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedSymbol(out, 287);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"fixed distance code 30",
         [] {
             BitWriter out;
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedSymbol(out, 'a');
             streams::PutFixedSymbol(out, 257);
             streams::PutFixedDistanceCode(out, 30);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"fixed distance code 31",
         [] {
             BitWriter out;
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedSymbol(out, 'a');
             streams::PutFixedSymbol(out, 257);
             streams::PutFixedDistanceCode(out, 31);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"literal/length code over-subscribed",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             lengths['d'] = 3;
             BitWriter out;
             streams::PutDynamicHeader(out, true, lengths, {0});
             return out.Data();
         },
         Roomy, DECODE_BAD_BLOCK, [] { return Bytes(); }},
        {"literal/length code incomplete",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             lengths['c'] = 0;
             BitWriter out;
             streams::DynamicCodes codes = streams::PutDynamicHeader(out, true, lengths, {0});
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"literal/length lengths all 0",
         [] {
             BitWriter out;
             streams::PutDynamicHeader(out, true, std::vector<int>(257, 0), {1});
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"distance code incomplete",
         [] {
             std::vector<int> lengths = SmallLitLengths();
             BitWriter out;
             streams::DynamicCodes codes =
                 streams::PutDynamicHeader(out, true, lengths, {2, 2, 2});
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"distance code over-subscribed",
         [] {
             BitWriter out;
             streams::DynamicCodes codes =
                 streams::PutDynamicHeader(out, true, SmallLitLengths(), {1, 1, 1});
             codes.EndOfBlock(out);
             return out.Data();
         },
         Roomy, DECODE_BAD_BLOCK, [] { return Bytes(); }},
        {"code-length code lengths all 0",
         [] {
             std::vector<int> none(19, 0);
             std::vector<streams::CodeLengthInstruction> nothing;
             BitWriter out;
             streams::PutDynamicHeader(out, true, SmallLitLengths(), {0}, &nothing, &none);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"code-length code incomplete",
         [] {
             std::vector<int> three(19, 0);
             three[0] = three[1] = three[2] = 2;
             std::vector<streams::CodeLengthInstruction> nothing;
             BitWriter out;
             streams::PutDynamicHeader(out, true, SmallLitLengths(), {0}, &nothing, &three);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"code-length code over-subscribed",
         [] {
             std::vector<int> three(19, 0);
             three[0] = three[1] = three[2] = 1;
             std::vector<streams::CodeLengthInstruction> nothing;
             BitWriter out;
             streams::PutDynamicHeader(out, true, SmallLitLengths(), {0}, &nothing, &three);
             return out.Data();
         },
         Roomy, DECODE_BAD_BLOCK, [] { return Bytes(); }},
        {"code-length pattern that no symbol takes",
         [] {
             // One 1-bit code-length code (symbol 18); pattern 1 is free.
             std::vector<int> single(19, 0);
             single[18] = 1;
             std::vector<streams::CodeLengthInstruction> nothing;
             BitWriter out;
             streams::PutDynamicHeader(out, true, SmallLitLengths(), {0}, &nothing, &single);
             out.Put(1, 1);
             out.Put(0, 16);
             return out.Data();
         },
         Roomy, DECODE_BAD_DATA, [] { return Bytes(); }},
        {"output larger than the block fills it to its last byte",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, true, prefix(5000));
             return out.Data();
         },
         4321, DECODE_BAD_DATA, [=] { return prefix(4321); }},
        {"output exactly the block's size",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, true, prefix(4321));
             return out.Data();
         },
         4321, DECODE_OK, [=] { return prefix(4321); }},
        {"4,295 bytes land contiguously",
         [=] {
             BitWriter out;
             streams::PutStoredBlock(out, false, prefix(1001));
             streams::PutBlockHeader(out, true, 1);
             streams::PutFixedMatch(out, 258, 1000);
             for (int index = 0; index < 12; index++)
                 streams::PutFixedMatch(out, 253, 900);
             streams::PutFixedSymbol(out, 256);
             return out.Data();
         },
         4295, DECODE_OK,
         [=] {
             Bytes expected = prefix(1001);
             CopyMatch(expected, 258, 1000);
             for (int index = 0; index < 12; index++)
                 CopyMatch(expected, 253, 900);
             return expected;
         }},
    };
    return cases;
}

TEST(Decoder, CasesGiveTheirResultAndOutput)
{
    for (const DecoderCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        streams::Decoded decoded = streams::DecodeInMemory(c.Stream(), c.Limit);
        EXPECT_EQ(decoded.Result, c.Result);
        Bytes expected = c.Expected();
        EXPECT_EQ(decoded.Output.size(), expected.size());
        EXPECT_TRUE(decoded.Output == expected);
        EXPECT_TRUE(decoded.GuardIntact);
        if (c.Result == DECODE_OK)
            EXPECT_EQ(decoded.ChunkFillAfter, expected.size() % SIZE_CHUNK);
    }
}

// The same cases with plenty of input behind the stream, so that every code
// is decoded by the steps that leave out the tests of the input's end: the
// results and the output stay the same. Only the cases about the end of the
// input itself are left out, as input behind them changes what they are.
TEST(Decoder, CasesGiveTheSameWithInputBehindTheStream)
{
    const std::set<std::string> aboutTheEnd = {
        "the same stream one byte short",
        "stored block one byte short of filling the window",
        "empty input",
        "last-block bit 0 at the end of the data",
    };
    const Bytes trailing(64, 0xEE);
    for (const DecoderCase &c : Cases()) {
        if (aboutTheEnd.count(c.Name) != 0)
            continue;
        SCOPED_TRACE(c.Name);
        streams::Decoded decoded = streams::DecodeInMemory(Concat(c.Stream(), trailing), c.Limit);
        EXPECT_EQ(decoded.Result, c.Result);
        Bytes expected = c.Expected();
        EXPECT_EQ(decoded.Output.size(), expected.size());
        EXPECT_TRUE(decoded.Output == expected);
        EXPECT_TRUE(decoded.GuardIntact);
    }
}

// A distance that reaches before the stream's first byte copies what the
// window held there from the stream before.
TEST(Decoder, DistanceBeforeTheStreamCopiesTheWindowsOldBytes)
{
    Bytes old = streams::NoiseBytes(32768, 9);
    BitWriter first;
    streams::PutStoredBlock(first, true, old);
    ASSERT_EQ(streams::DecodeInMemory(first.Data(), Roomy).Result, DECODE_OK);

    BitWriter second;
    streams::PutBlockHeader(second, true, 1);
    streams::PutFixedSymbol(second, 'k');
    streams::PutFixedMatch(second, 10, 101);
    streams::PutFixedSymbol(second, 256);
    streams::Decoded decoded = streams::DecodeInMemory(second.Data(), Roomy);
    EXPECT_EQ(decoded.Result, DECODE_OK);
    Bytes expected = Text("k");
    expected.insert(expected.end(), old.end() - 100, old.end() - 90);
    EXPECT_TRUE(decoded.Output == expected);
}

// Input after the end of a stream stays unread, but for the lookahead.
TEST(Decoder, BytesAfterTheStreamStayBehind)
{
    Bytes stream = FixedLiterals(Text("hello"));
    Bytes trailing(100, 0xEE);
    streams::Decoded decoded = streams::DecodeInMemory(Concat(stream, trailing), Roomy);
    EXPECT_EQ(decoded.Result, DECODE_OK);
    EXPECT_TRUE(decoded.Output == Text("hello"));
    EXPECT_GE(decoded.InputLeftAfter, 98);
}

} // namespace
