// Huffman decoding tables: internal to the codec area. The Deflate decoder
// builds and reads them; nothing outside src/codec/ (but the tests) does.
#ifndef OMBRIX_CODEC_TABLES_H
#define OMBRIX_CODEC_TABLES_H

#include "core/state.h"

// What a table entry means (its SymbolKind). Kinds 0 to 13 are a base plus
// that many extra bits (a length or a distance); kinds 17 to 32 are links to
// a sub-table of (kind - CODE_LINK) index bits.
enum {
    CODE_MAX_EXTRA_BITS = 13,  // the largest count of extra bits (distances)
    CODE_END_OF_BLOCK = 15,    // a simple symbol of 256 or more
    CODE_LITERAL = 16,         // a simple symbol below 256
    CODE_LINK = 16,            // a link's kind is CODE_LINK + its index bits
    CODE_INVALID = 99,         // a pattern no symbol may take
};

// Results of BuildDecodingTables.
enum {
    BUILD_COMPLETE = 0,        // every pattern taken, or a single 1-bit code, or no code
    BUILD_INCOMPLETE = 1,      // free patterns decode as CODE_INVALID; caller frees
    BUILD_OVERSUBSCRIBED = 2,  // more codes than their bits allow; nothing built
};

// Limits of one build.
enum {
    SIZE_MAX_CODE_LENGTH = 16,   // code lengths run from 0 (unused) to 16
    SIZE_MAX_CODE_SYMBOLS = 288, // the largest alphabet (fixed literal/length)
    SIZE_MAX_TABLE_LEVELS = 16,  // tables open at once, top-level table down
};

struct DecodingEntry;
// A table is referred to by the address of its first proper entry; the
// entry just before it is the chain header, whose SubTable is the next table
// of the same build.
typedef DecodingEntry DecodingTable;

struct DecodingEntry {
    BYTE SymbolKind; // CODE_ kind, extra-bit count, or link
    BYTE DropBits;   // bits this entry takes at its level
    union {
        WORD SymbolValue;        // symbol or base
        DecodingTable *SubTable; // a link's table; the header's next table
    };
};

// Builds the tables of one code from `count` code lengths. Symbols below
// `simpleCount` are entered as themselves; the others take kind and value
// from row (symbol - simpleCount) of `extras` and `bases`. `lookupBits` is
// the top-level index width wanted and is written back clamped between the
// shortest and the longest length. The chain's handle goes to `result`
// (null when every length is 0). Out of memory: ReportFatal, no return.
int BuildDecodingTables(const WORD *lengths, DWORD count, DWORD simpleCount,
                        const WORD *bases, const WORD *extras,
                        DecodingTable **result, int *lookupBits);
// Releases every table of one build; null does nothing.
void FreeDecodingTables(DecodingTable *table);

#endif
