// Huffman decoding tables: results, clamped lookup bits, the shape of the
// chain, and every bit pattern of the longest length decoded through the
// tables against the canonical codes of the lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "codec/tables.h"
#include "deflate_stream.h"

namespace {

const WORD LengthBases[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                              35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const WORD LengthExtras[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2, 2,
                               3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const WORD DistanceBases[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const WORD DistanceExtras[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum Alphabet { SIMPLE, LITLEN, DISTANCE };

std::vector<int> FixedLitLengths()
{
    std::vector<int> lengths(288);
    for (int symbol = 0; symbol < 288; symbol++)
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    return lengths;
}

std::vector<int> Repeat(int count, int length)
{
    return std::vector<int>((size_t)count, length);
}

std::vector<int> WithZeros(std::vector<int> lengths, int zeros)
{
    lengths.insert(lengths.end(), (size_t)zeros, 0);
    return lengths;
}

struct Build {
    int Result;
    DecodingTable *Table;
    int LookupBits;
};

Build RunBuild(const std::vector<int> &lengths, Alphabet alphabet, int lookupBits)
{
    std::vector<WORD> words(lengths.begin(), lengths.end());
    DecodingTable *sentinel = reinterpret_cast<DecodingTable *>(&words);
    Build build{0, sentinel, lookupBits};
    DWORD simple = alphabet == SIMPLE ? (DWORD)lengths.size() : alphabet == LITLEN ? 257 : 0;
    const WORD *bases = alphabet == LITLEN ? LengthBases : alphabet == DISTANCE ? DistanceBases : 0;
    const WORD *extras =
        alphabet == LITLEN ? LengthExtras : alphabet == DISTANCE ? DistanceExtras : 0;
    build.Result = BuildDecodingTables(words.data(), (DWORD)words.size(), simple, bases, extras,
                                       &build.Table, &build.LookupBits);
    if (build.Table == sentinel)
        build.Table = nullptr; // untouched
    return build;
}

// The number of index bits of every table in the chain, in chain order.
std::vector<int> ChainWidths(DecodingTable *top, int lookupBits)
{
    std::map<const DecodingTable *, int> widths;
    widths[top] = lookupBits;
    std::vector<DecodingTable *> chain;
    for (DecodingTable *table = top; table != nullptr; table = table[-1].SubTable)
        chain.push_back(table);
    for (DecodingTable *table : chain) {
        int entries = 1 << widths[table];
        for (int index = 0; index < entries; index++) {
            const DecodingEntry &entry = table[index];
            if (entry.SymbolKind > CODE_LINK && entry.SymbolKind != CODE_INVALID)
                widths[entry.SubTable] = entry.SymbolKind - CODE_LINK;
        }
    }
    std::vector<int> result;
    for (DecodingTable *table : chain)
        result.push_back(widths.count(table) ? widths[table] : -1);
    return result;
}

// Decodes a bit pattern (first bit lowest) as the decoder does; answers the
// final entry and the bits that the code used.
std::pair<DecodingEntry, int> Walk(const DecodingTable *top, int lookupBits, uint32_t pattern)
{
    const DecodingEntry *entry = top + (pattern & ((1u << lookupBits) - 1));
    int used = 0;
    while (entry->SymbolKind > CODE_LITERAL && entry->SymbolKind != CODE_INVALID) {
        used += entry->DropBits;
        int width = entry->SymbolKind - CODE_LINK;
        entry = entry->SubTable + ((pattern >> used) & ((1u << width) - 1));
    }
    return {*entry, used + entry->DropBits};
}

uint32_t Reverse(uint32_t code, int length)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; bit++)
        reversed |= ((code >> bit) & 1) << (length - 1 - bit);
    return reversed;
}

// Every pattern of the longest length decodes to the symbol whose code is
// its prefix, with that symbol's kind and value, or to CODE_INVALID when no
// code is its prefix.
void ExpectTablesDecodeTheCode(const Build &build, const std::vector<int> &lengths,
                               Alphabet alphabet)
{
    std::vector<uint32_t> codes = streams::CanonicalCodes(lengths);
    std::map<std::pair<uint32_t, int>, int> symbolOf; // (reversed code, length) -> symbol
    int longest = 0;
    for (size_t symbol = 0; symbol < lengths.size(); symbol++) {
        if (lengths[symbol] == 0)
            continue;
        symbolOf[{Reverse(codes[symbol], lengths[symbol]), lengths[symbol]}] = (int)symbol;
        longest = std::max(longest, lengths[symbol]);
    }
    int invalid = 0;
    for (uint32_t pattern = 0; pattern < (1u << longest); pattern++) {
        auto [entry, used] = Walk(build.Table, build.LookupBits, pattern);
        auto found = symbolOf.find({pattern & ((1u << used) - 1), used});
        if (found == symbolOf.end()) {
            ASSERT_EQ(entry.SymbolKind, CODE_INVALID) << "pattern " << pattern;
            invalid++;
            continue;
        }
        int symbol = found->second;
        int kind, value;
        if (alphabet == SIMPLE || (alphabet == LITLEN && symbol < 257)) {
            kind = symbol < 256 ? CODE_LITERAL : CODE_END_OF_BLOCK;
            value = symbol;
        } else {
            int row = alphabet == LITLEN ? symbol - 257 : symbol;
            kind = (alphabet == LITLEN ? LengthExtras : DistanceExtras)[row] & 0xFF;
            value = (alphabet == LITLEN ? LengthBases : DistanceBases)[row];
        }
        ASSERT_EQ(entry.SymbolKind, kind) << "symbol " << symbol;
        if (kind != CODE_INVALID) {
            ASSERT_EQ(entry.SymbolValue, value) << "symbol " << symbol;
        }
    }
    (void)invalid;
}

struct TableCase {
    const char *Name;
    std::vector<int> Lengths;
    Alphabet Kind;
    int LookupIn;
    int Result;
    int LookupOut;
    std::vector<int> Widths;          // every table of the chain, in order
    std::vector<int> InvalidTopIndexes; // top-level entries that must be CODE_INVALID
};

std::vector<TableCase> Cases()
{
    std::vector<TableCase> cases = {
        {"all lengths zero", Repeat(19, 0), SIMPLE, 7, BUILD_COMPLETE, 0, {}, {}},
        {"single 1-bit code", WithZeros({0, 0, 0, 0, 0, 1}, 13), SIMPLE, 7, BUILD_COMPLETE, 1,
         {1}, {1}},
        {"three 2-bit codes", Repeat(3, 2), SIMPLE, 7, BUILD_INCOMPLETE, 2, {2}, {3}},
        {"three 2-bit codes among 19", WithZeros(Repeat(3, 2), 16), SIMPLE, 7,
         BUILD_INCOMPLETE, 2, {2}, {3}},
        {"fixed distance code", Repeat(30, 5), DISTANCE, 5, BUILD_INCOMPLETE, 5, {5}, {15, 31}},
        {"lookup bits above the longest", {1, 2, 3, 4, 4}, DISTANCE, 6, BUILD_COMPLETE, 4, {4}, {}},
        {"lookup bits below the shortest", Repeat(256, 8), SIMPLE, 5, BUILD_COMPLETE, 8, {8}, {}},
        {"complete code of 2 lengths", streams::CompleteLengths(286), LITLEN, 9,
         BUILD_COMPLETE, 9, {}, {}},
        {"one code of each length to 15", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
         SIMPLE, 9, BUILD_COMPLETE, 9, {9, 6}, {}},
        {"skewed distance code", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
         DISTANCE, 6, BUILD_COMPLETE, 6, {6, 6, 3}, {}},
        // Free patterns are filled with filler codes of the longest length, so
        // every free 9-bit prefix gets a 6-bit sub-table: 1 + 128 tables.
        {"incomplete long code", {2, 2, 2, 15}, SIMPLE, 9, BUILD_INCOMPLETE, 9,
         [] { std::vector<int> w(129, 6); w[0] = 9; return w; }(), {}},
    };
    TableCase fixedCase{"fixed literal/length code", FixedLitLengths(), LITLEN, 7,
                        BUILD_COMPLETE, 7, {}, {}};
    cases.push_back(fixedCase);
    return cases;
}

TEST(DecodingTables, CasesBuildTheRightTables)
{
    for (const TableCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        Build build = RunBuild(c.Lengths, c.Kind, c.LookupIn);
        EXPECT_EQ(build.Result, c.Result);
        EXPECT_EQ(build.LookupBits, c.LookupOut);
        if (c.LookupOut == 0) {
            EXPECT_EQ(build.Table, nullptr);
            continue;
        }
        ASSERT_NE(build.Table, nullptr);
        std::vector<int> widths = ChainWidths(build.Table, build.LookupBits);
        if (!c.Widths.empty())
            EXPECT_EQ(widths, c.Widths);
        for (int index : c.InvalidTopIndexes)
            EXPECT_EQ(build.Table[index].SymbolKind, CODE_INVALID) << index;
        ExpectTablesDecodeTheCode(build, c.Lengths, c.Kind);
        FreeDecodingTables(build.Table);
    }
}

TEST(DecodingTables, FixedLiteralCodeHas105Tables)
{
    Build build = RunBuild(FixedLitLengths(), LITLEN, 7);
    ASSERT_EQ(build.Result, BUILD_COMPLETE);
    std::vector<int> widths = ChainWidths(build.Table, build.LookupBits);
    EXPECT_EQ(widths.size(), 105u);
    EXPECT_EQ(widths[0], 7);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 1), 76);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 2), 28);
    // 256 is the end-of-block code (7 zero bits); 286 and 287 never decode.
    EXPECT_EQ(Walk(build.Table, 7, 0).first.SymbolKind, CODE_END_OF_BLOCK);
    EXPECT_EQ(Walk(build.Table, 7, 0).first.SymbolValue, 256);
    EXPECT_EQ(Walk(build.Table, 7, Reverse(0xC6, 8)).first.SymbolKind, CODE_INVALID);
    EXPECT_EQ(Walk(build.Table, 7, Reverse(0xC7, 8)).first.SymbolKind, CODE_INVALID);
    FreeDecodingTables(build.Table);
}

TEST(DecodingTables, SingleOneBitCodeHoldsItsSymbolAtIndexZero)
{
    Build build = RunBuild(WithZeros({0, 0, 0, 0, 0, 1}, 13), SIMPLE, 7);
    ASSERT_NE(build.Table, nullptr);
    EXPECT_EQ(build.Table[0].SymbolKind, CODE_LITERAL);
    EXPECT_EQ(build.Table[0].SymbolValue, 5);
    EXPECT_EQ(build.Table[0].DropBits, 1);
    EXPECT_EQ(build.Table[1].SymbolKind, CODE_INVALID);
    FreeDecodingTables(build.Table);
}

TEST(DecodingTables, OversubscribedLengthsBuildNothing)
{
    struct Case {
        const char *Name;
        std::vector<int> Lengths;
        int LookupOut;
    } const cases[] = {
        {"three 1-bit codes", WithZeros(Repeat(3, 1), 16), 1},
        {"one 1-bit and two 2-bit codes too many", {1, 2, 2, 2}, 2},
        {"seventeen 4-bit codes", Repeat(17, 4), 4},
        {"too many at the longest", {1, 2, 3, 3, 3}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Build build = RunBuild(c.Lengths, SIMPLE, 7);
        EXPECT_EQ(build.Result, BUILD_OVERSUBSCRIBED);
        EXPECT_EQ(build.Table, nullptr); // the cell was left untouched
        EXPECT_EQ(build.LookupBits, c.LookupOut);
    }
}

TEST(DecodingTables, FreeingNullDoesNothing)
{
    FreeDecodingTables(nullptr);
}

} // namespace
