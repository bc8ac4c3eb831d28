// Huffman decoding tables: from the code lengths of one code to a tree of
// lookup tables, checked for over-subscribed and incomplete lengths.
//
// The top-level table is indexed by the lookup bits L, the lowest bits of
// the decoder's bit buffer. A code of up to L bits fills every entry whose
// low bits are that code, so one lookup finds it whatever the bits above
// it hold. A longer code finds a link at its first L bits, drops them, and
// goes on in a sub-table indexed by the next few bits, and so on.
//
// Sizing notes: the code is first made complete by counting the free bit
// patterns of the longest length as filler codes (decoded as CODE_INVALID),
// so every table is filled to its last entry. A sub-table gets as many index
// bits as the codes sharing its prefix need, at most L: starting from the
// bits of its first code, it widens one bit at a time while the codes of
// the next length still fit beside the codes already placed. A sub-table
// narrower than L therefore never has sub-tables of its own, and D, the
// code bits resolved above the current table, grows by L per level. As
// codes are at most 16 bits and L is at least 1, at most 16 tables are open
// on any path; a table has at most 2^16 entries.
#include "codec/tables.h"
#include "codec/codec.h"
#include "core/recovery.h"

const char TEXT_NO_MEMORY[] = "not enough memory";

enum {
    SYMBOL_END_OF_BLOCK = 256, // the first simple symbol that is no literal
    KIND_MASK = 0xFF,          // an extras row's low 8 bits are the kind
};

// Allocates one table of 2^width entries behind its zeroed chain header and
// links it at the end of the chain. On failure the whole chain goes and the
// build ends through the recovery point.
static DecodingTable *AllocateTable(int width, DecodingTable **result,
                                    DecodingTable **lastAllocated)
{
    DWORD entries = ((DWORD)1 << width) + 1; // the header and the table proper
    DecodingEntry *block = (DecodingEntry *)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT,
                                                       entries * sizeof(DecodingEntry));
    if (block == 0) {
        if (*lastAllocated != 0) {
            FreeDecodingTables(*result);
            *result = 0;
        }
        ReportFatal(TEXT_NO_MEMORY);
    }
    DecodingTable *table = block + 1;
    if (*lastAllocated == 0)
        *result = table; // the first table is the chain's handle
    else
        (*lastAllocated)[-1].SubTable = table;
    *lastAllocated = table;
    return table;
}

int BuildDecodingTables(const WORD *lengths, DWORD count, DWORD simpleCount,
                        const WORD *bases, const WORD *extras,
                        DecodingTable **result, int *lookupBits)
{
    DWORD lengthCount[SIZE_MAX_CODE_LENGTH + 1]; // codes of each length; fillers join the longest
    DWORD offsets[SIZE_MAX_CODE_LENGTH + 1];     // next slot of each length in codeOrder
    WORD codeOrder[SIZE_MAX_CODE_SYMBOLS];       // real symbols in canonical code order
    DecodingTable *levelTable[SIZE_MAX_TABLE_LEVELS]; // the open table of each level
    DWORD levelEntries[SIZE_MAX_TABLE_LEVELS];   // its number of entries
    DWORD savedPattern[SIZE_MAX_TABLE_LEVELS];   // the code bits that led to it

    // Count the lengths.
    for (int length = 0; length <= SIZE_MAX_CODE_LENGTH; length++)
        lengthCount[length] = 0;
    for (DWORD symbol = 0; symbol < count; symbol++)
        lengthCount[lengths[symbol]]++;

    // No code at all: no table. The caller decides whether that is allowed.
    if (lengthCount[0] == count) {
        *result = 0;
        *lookupBits = 0;
        return BUILD_COMPLETE;
    }

    // The lookup bits lie between the shortest and the longest length.
    int shortest = 1;
    while (lengthCount[shortest] == 0)
        shortest++;
    int longest = SIZE_MAX_CODE_LENGTH;
    while (lengthCount[longest] == 0)
        longest--;
    int bits = *lookupBits; // L
    if (bits < shortest)
        bits = shortest;
    if (bits > longest)
        bits = longest;
    *lookupBits = bits;

    // Spare patterns: what each length leaves for the longer ones. Running
    // below zero means more codes than the bits allow. What the longest
    // length leaves becomes filler codes.
    LONG spare = (LONG)1 << shortest;
    for (int length = shortest; length < longest; length++) {
        spare -= (LONG)lengthCount[length];
        if (spare < 0)
            return BUILD_OVERSUBSCRIBED;
        spare <<= 1;
    }
    spare -= (LONG)lengthCount[longest];
    if (spare < 0)
        return BUILD_OVERSUBSCRIBED;
    lengthCount[longest] += (DWORD)spare;

    // Real symbols by length and, within a length, by symbol number.
    offsets[1] = 0;
    for (int length = 1; length < longest; length++)
        offsets[length + 1] = offsets[length] + lengthCount[length];
    for (DWORD symbol = 0; symbol < count; symbol++)
        if (lengths[symbol] != 0)
            codeOrder[offsets[lengths[symbol]]++] = (WORD)symbol;
    DWORD realSymbols = count - lengthCount[0];

    // Walk the codes in canonical order. The code is held bit-reversed, its
    // first input bit lowest, which is how the tables are indexed.
    DecodingTable *lastAllocated = 0;
    DWORD code = 0;      // the current code, bit-reversed
    int level = -1;      // no table open yet
    int resolved = -bits; // D: code bits resolved by the tables above
    DWORD nextSymbol = 0; // index into codeOrder
    savedPattern[0] = 0;
    for (int length = shortest; length <= longest; length++) {
        for (DWORD remaining = lengthCount[length]; remaining != 0; remaining--) {
            // Open tables down to the one that holds this code.
            while (length > resolved + bits) {
                level++;
                resolved += bits;
                int limit = longest - resolved < bits ? longest - resolved : bits;
                int width = length - resolved;
                DWORD room = (DWORD)1 << width;
                if (room > remaining && width < limit) {
                    room -= remaining;
                    const DWORD *countAt = &lengthCount[length]; // codes of length D + width
                    while (++width < limit) {
                        room <<= 1;
                        if (room <= *++countAt)
                            break;
                        room -= *countAt;
                    }
                }
                DecodingTable *table = AllocateTable(width, result, &lastAllocated);
                levelTable[level] = table;
                levelEntries[level] = (DWORD)1 << width;
                if (level > 0) {
                    savedPattern[level] = code;
                    DecodingEntry link;
                    link.SymbolKind = (BYTE)(CODE_LINK + width);
                    link.DropBits = (BYTE)bits;
                    link.SubTable = table;
                    levelTable[level - 1][code >> (resolved - bits)] = link;
                }
            }

            // The entry for this code.
            DecodingEntry entry;
            entry.DropBits = (BYTE)(length - resolved);
            entry.SubTable = 0;
            if (nextSymbol >= realSymbols) {
                entry.SymbolKind = CODE_INVALID; // a filler
            } else {
                DWORD symbol = codeOrder[nextSymbol++];
                if (symbol < simpleCount) {
                    entry.SymbolKind = symbol < SYMBOL_END_OF_BLOCK ? CODE_LITERAL : CODE_END_OF_BLOCK;
                    entry.SymbolValue = (WORD)symbol;
                } else {
                    entry.SymbolKind = (BYTE)(extras[symbol - simpleCount] & KIND_MASK);
                    entry.SymbolValue = bases[symbol - simpleCount];
                }
            }

            // Every entry whose low bits are this code's bits at this level.
            DecodingTable *table = levelTable[level];
            DWORD step = (DWORD)1 << (length - resolved);
            for (DWORD index = code >> resolved; index < levelEntries[level]; index += step)
                table[index] = entry;

            // The next code of this length, in bit-reversed counting.
            DWORD bit = (DWORD)1 << (length - 1);
            while ((code & bit) != 0) {
                code ^= bit;
                bit >>= 1;
            }
            code ^= bit;

            // Back up to the table whose prefix the next code still shares.
            while ((code & (((DWORD)1 << resolved) - 1)) != savedPattern[level]) {
                level--;
                resolved -= bits;
            }
        }
    }

    // A single 1-bit code counts as complete; its other pattern is invalid.
    return spare != 0 && longest > 1 ? BUILD_INCOMPLETE : BUILD_COMPLETE;
}

void FreeDecodingTables(DecodingTable *table)
{
    while (table != 0) {
        DecodingEntry *block = table - 1; // the chain header comes first
        DecodingTable *next = block->SubTable;
        LocalFree(block);
        table = next;
    }
}
