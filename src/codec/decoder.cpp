// The Deflate decoder: one raw stream (blocks only, no zlib or gzip wrapper)
// from the byte source into the 32 KB window and on to the chunk sink.
//
// Input is taken a byte at a time from the byte source's buffer (through
// FetchInputByte when the buffer must be refilled or has ended), only when
// a field or a lookup needs it, and enters a bit reservoir above the bits
// it still holds: the next bit is always bit 0. A field of n bits (n at
// most 16) is fetched with the fewest whole bytes, so the reservoir never
// holds more than 23 valid bits and nothing is ever pushed back.
//
// Format notes:
// - Table lookups read ahead: they ask for the full lookup bits even when
//   the code they find is shorter, so the last code of a valid stream may be
//   looked up with bits from beyond the end of the data. When the byte
//   source has nothing left, a filler byte enters the reservoir instead (its
//   value never matters). Filler bits may be looked at, never used: every
//   drop checks that the reservoir still holds at least the filler bits, so
//   a truncated stream ends as bad data, and a valid stream whose end falls
//   inside the lookahead decodes in full.
// - A distance is not checked against the bytes produced so far: one that
//   reaches before the stream's start copies what the window held there.
// - The window is drained when it fills and at the end of the stream, in
//   pieces that complete the chunk in OutputChunk; in memory mode the bytes
//   go on into the caller's block, which is never written at or past
//   OutputLimit.
#include "codec/codec.h"
#include "codec/tables.h"
#include "core/input.h"
#include "core/output.h"

// Sizes and limits of the format.
enum {
    SIZE_FIXED_LITLEN_CODES = 288,   // the fixed code covers symbols 0 to 287
    SIZE_FIXED_DISTANCE_CODES = 30,  // distance codes 0 to 29 (30 and 31 invalid)
    SIZE_MAX_LITLEN_CODES = 286,     // HLIT + 257 at most
    SIZE_MAX_DISTANCE_CODES = 30,    // HDIST + 1 at most
    SIZE_CODE_LENGTH_CODES = 19,     // the code-length alphabet
    SIZE_MIN_LITLEN_CODES = 257,     // HLIT counts from here
    SIZE_MIN_DISTANCE_CODES = 1,     // HDIST counts from here
    SIZE_MIN_CODE_LENGTH_CODES = 4,  // HCLEN counts from here
    SIZE_WINDOW_MASK = SIZE_WINDOW - 1,
    SIZE_WORD_MASK = 0xFFFF,         // a stored block's LEN and NLEN
};

// Widths in bits of the header fields.
enum {
    BITS_LAST_BLOCK = 1,
    BITS_BLOCK_TYPE = 2,
    BITS_STORED_LENGTH = 16,
    BITS_BYTE = 8,
    BITS_BYTE_ALIGN = 7,             // mask of the bits past a byte boundary
    BITS_HLIT = 5,
    BITS_HDIST = 5,
    BITS_HCLEN = 4,
    BITS_CODE_LENGTH = 3,
    BITS_REPEAT_PREVIOUS = 2,        // symbol 16: 3 to 6 copies
    BITS_REPEAT_SHORT_ZEROS = 3,     // symbol 17: 3 to 10 zeros
    BITS_REPEAT_LONG_ZEROS = 7,      // symbol 18: 11 to 138 zeros
};

// The code-length symbols, and the repeats they stand for.
enum {
    CODE_LENGTH_REPEAT_PREVIOUS = 16,
    CODE_LENGTH_REPEAT_SHORT_ZEROS = 17,
    CODE_LENGTH_REPEAT_LONG_ZEROS = 18,
    REPEAT_PREVIOUS_BASE = 3,
    REPEAT_SHORT_ZEROS_BASE = 3,
    REPEAT_LONG_ZEROS_BASE = 11,
};

// Fixed literal/length code lengths, by symbol range.
enum {
    FIXED_LAST_8_BIT_LOW = 143,  // 0 to 143: 8 bits
    FIXED_LAST_9_BIT = 255,      // 144 to 255: 9 bits
    FIXED_LAST_7_BIT = 279,      // 256 to 279: 7 bits; 280 to 287: 8 bits
    FIXED_LENGTH_7 = 7,
    FIXED_LENGTH_8 = 8,
    FIXED_LENGTH_9 = 9,
    FIXED_DISTANCE_LENGTH = 5,
};

// Lookup bits asked of the table builder, which clamps them to each code.
enum {
    LOOKUP_BITS_LITLEN = 9,
    LOOKUP_BITS_DISTANCE = 6,
    LOOKUP_BITS_FIXED_LITLEN = 7,
    LOOKUP_BITS_FIXED_DISTANCE = 5,
    LOOKUP_BITS_CODE_LENGTHS = 7,
};

// Block types.
enum {
    BLOCK_STORED = 0,
    BLOCK_FIXED = 1,
    BLOCK_DYNAMIC = 2,
};

static const WORD LowBitMasks[SIZE_MAX_CODE_LENGTH + 1] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF,
};

// The order in which a dynamic block stores the code-length code's lengths.
static const WORD CodeLengthOrder[SIZE_CODE_LENGTH_CODES] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15,
};

// Symbols 257 to 287. The last two are placeholders so that the fixed code
// can be built over all 288 symbols: their kind CODE_INVALID makes them bad
// data when met.
static const WORD LengthCodeBases[SIZE_FIXED_LITLEN_CODES - SIZE_MIN_LITLEN_CODES] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0,
};
static const WORD LengthCodeExtras[SIZE_FIXED_LITLEN_CODES - SIZE_MIN_LITLEN_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, CODE_INVALID, CODE_INVALID,
};

static const WORD DistanceCodeBases[SIZE_MAX_DISTANCE_CODES] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577,
};
static const WORD DistanceCodeExtras[SIZE_MAX_DISTANCE_CODES] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13,
};

// The small routines of the bit reservoir are always inlined: the hot
// loops keep the reservoir in registers only while its address never
// leaves them.
#define INLINE inline __attribute__((__always_inline__))

// Filler bits taken since the stream began: 8 for each filler byte.
static DWORD FillerBits;

// The tables of the block being decoded. They are normally released before
// the block's routine returns; when a fatal error or the user's abort leaves
// the decoder through the recovery point, the next stream releases them.
enum { HELD_LITLEN = 0, HELD_DISTANCE = 1, HELD_COUNT = 2 };
static DecodingTable *HeldTables[HELD_COUNT];

static void ReleaseHeldTables(void)
{
    for (int slot = 0; slot < HELD_COUNT; slot++) {
        FreeDecodingTables(HeldTables[slot]);
        HeldTables[slot] = 0;
    }
}

// Releases the block's tables and passes its result on.
static int EndBlock(int result)
{
    ReleaseHeldTables();
    return result;
}

// The decoder's position in the input, kept in locals (and registers) while
// a routine runs and stored back in State between routines. The byte
// source's cursor, end and last byte are among them: a byte still in the
// buffer is taken here at once, and only a refill or the end of the input
// goes through FetchInputByte, with the byte source's fields stored back
// before and loaded again after.
struct BitCursor {
    DWORD Reservoir;  // bits not yet used, the next one in bit 0
    DWORD Bits;       // valid bits in Reservoir, at most 23
    DWORD FillerBits; // of those, bits that came from filler bytes
    BYTE *Next;       // InputCursor: the next input byte
    BYTE *End;        // Next + InputLeft: just behind the last byte waiting
    BYTE *Mark;       // Next when the fields were last loaded
    WORD Fetched;     // FetchedByte as loaded; later bytes are at Next - 1
};

static INLINE void LoadInput(BitCursor &in)
{
    in.Next = State.InputCursor;
    in.End = in.Next + State.InputLeft; // never below 0
    in.Mark = in.Next;
    in.Fetched = State.FetchedByte;
}

// Hands the byte source its fields back; before any call that may read
// them, and whenever a routine ends, whatever its result.
static INLINE void StoreInput(const BitCursor &in)
{
    State.InputCursor = in.Next;
    State.InputLeft = (LONG)(in.End - in.Next);
    State.FetchedByte = in.Next != in.Mark ? in.Next[-1] : in.Fetched;
}

static INLINE void LoadBits(BitCursor &in)
{
    in.Reservoir = State.BitReservoir;
    in.Bits = State.ReservoirBits;
    in.FillerBits = FillerBits;
    LoadInput(in);
}

static INLINE void StoreBits(const BitCursor &in)
{
    State.BitReservoir = in.Reservoir & (((DWORD)1 << in.Bits) - 1); // not the bits read ahead
    State.ReservoirBits = (WORD)in.Bits;
    FillerBits = in.FillerBits;
}

// Ends a routine that ran on `in`: the byte source gets its fields back.
static INLINE int LeaveWith(const BitCursor &in, int result)
{
    StoreInput(in);
    return result;
}

// The byte source's buffer is empty: a refill, or the end of the input.
// At the end a filler byte enters in place of a real one: FetchedByte keeps
// its old value, which is as good as any. Kept out of line, as it is rare.
static __attribute__((__noinline__)) DWORD FetchByteAfterRefill(BitCursor &in)
{
    StoreInput(in);
    if (FetchInputByte(&State.FetchedByte) == FETCH_END)
        in.FillerBits += BITS_BYTE;
    LoadInput(in);
    return in.Fetched;
}

// Adds the next input byte to the reservoir.
static INLINE void FetchByte(BitCursor &in)
{
    DWORD byte;
    if (__builtin_expect(in.Next >= in.End, 0))
        byte = FetchByteAfterRefill(in);
    else
        byte = *in.Next++;
    in.Reservoir |= byte << in.Bits;
    in.Bits += BITS_BYTE;
}

// Makes sure the reservoir holds `count` bits (at most 16), with the fewest
// whole bytes: one or two. While two or more wait in the buffer, both are
// read at once and only the ones needed are taken, without a branch; the
// second byte's bits may stay in the reservoir above its valid bits. Such
// bits read ahead are always those of the bytes at Next, so fetching these
// bytes later puts the same bits in the same places; they never reach past
// the bytes waiting in the buffer, so no filler byte ever meets them; and
// they are cut off before the reservoir is stored.
// `sure`: the caller knows that two bytes wait (see DecodeStep).
static INLINE void HaveBits(BitCursor &in, DWORD count, bool sure = false)
{
    if (in.Bits >= count)
        return;
    if (sure || in.End - in.Next >= 2) {
        DWORD need = (count - in.Bits + BITS_BYTE - 1) / BITS_BYTE; // 1 or 2
        in.Reservoir |= (in.Next[0] | (DWORD)in.Next[1] << BITS_BYTE) << in.Bits;
        in.Bits += need * BITS_BYTE;
        in.Next += need;
        return;
    }
    while (in.Bits < count)
        FetchByte(in);
}

static INLINE DWORD PeekBits(const BitCursor &in, DWORD count)
{
    return in.Reservoir & LowBitMasks[count];
}

// Uses `count` bits. Answers 0 when that would use a filler bit: the
// stream needs more data than there is. `sure`: the caller knows that no
// filler byte has been taken (see DecodeStep), so none can be used.
static INLINE int DropBits(BitCursor &in, DWORD count, bool sure = false)
{
    in.Reservoir >>= count;
    in.Bits -= count;
    return sure || in.Bits >= in.FillerBits;
}

// Takes one field of `count` bits into `value`; 0 when the data ran out.
static INLINE int TakeBits(BitCursor &in, DWORD count, DWORD &value, bool sure = false)
{
    HaveBits(in, count, sure);
    value = PeekBits(in, count);
    return DropBits(in, count, sure);
}

// Passes the first `count` bytes of the window to the output: into the
// chunk, calling the sink whenever it is full. In memory mode the sink only
// starts a new chunk, so the bytes land one after the other in the caller's
// block; a piece that would pass the block's end is cut at it, and the
// stream fails.
static int DrainWindow(DWORD count)
{
    const BYTE *from = State.DecodeWindow;
    while (count != 0) {
        DWORD piece = SIZE_CHUNK - State.ChunkFill;
        if (piece > count)
            piece = count;
        int overflow = 0;
        if (State.MemoryTarget) {
            DWORD room = (DWORD)(State.OutputLimit - State.OutputCursor);
            if (piece > room) {
                piece = room;
                overflow = 1;
            }
        }
        CopyRange(State.OutputCursor, from, piece);
        State.OutputCursor += piece;
        State.ChunkFill += piece;
        from += piece;
        count -= piece;
        if (overflow)
            return DECODE_BAD_DATA;
        if (State.ChunkFill == SIZE_CHUNK)
            WriteOutputChunk();
    }
    return DECODE_OK;
}

// Follows links from a first-level entry down to the entry of the code and
// uses the code's bits. Answers the entry, or null for a pattern that no
// symbol takes and for data that ran out.
static INLINE const DecodingEntry *FollowCode(BitCursor &in, const DecodingEntry *entry,
                                              bool sure = false)
{
    while (entry->SymbolKind > CODE_LITERAL) {
        if (entry->SymbolKind == CODE_INVALID)
            return 0;
        if (!DropBits(in, entry->DropBits, sure))
            return 0;
        DWORD width = entry->SymbolKind - CODE_LINK;
        HaveBits(in, width, sure);
        entry = entry->SubTable + PeekBits(in, width);
    }
    if (!DropBits(in, entry->DropBits, sure))
        return 0;
    return entry;
}

// Looks the next code up in `table`, indexed by `lookupBits` bits;
// `lookupMask` is LowBitMasks[lookupBits], taken once per block by the
// caller.
static INLINE const DecodingEntry *DecodeCode(BitCursor &in, const DecodingTable *table,
                                              DWORD lookupBits, DWORD lookupMask,
                                              bool sure = false)
{
    HaveBits(in, lookupBits, sure);
    return FollowCode(in, table + (in.Reservoir & lookupMask), sure);
}

// Unaligned machine words and pieces of 32 and 16 bits, for copies that
// move several bytes at a time.
typedef UINT_PTR __attribute__((__may_alias__, __aligned__(1))) UnalignedWord;
typedef DWORD __attribute__((__may_alias__, __aligned__(1))) UnalignedDword;
typedef WORD __attribute__((__may_alias__, __aligned__(1))) UnalignedHalf;
enum {
    SIZE_COPY_WORD = sizeof(UINT_PTR),
    SIZE_COPY_DWORD = sizeof(DWORD),
    SIZE_COPY_HALF = sizeof(WORD),
};

// A block: the most a copy moves in one turn. On the extractor's own
// target, the 386 family, registers hold a word at most, and a block is two
// words; elsewhere (the native builds for tests and benchmarks) it is 16
// bytes in one register.
#ifndef __SSE2__
enum { SIZE_COPY_BLOCK = 2 * SIZE_COPY_WORD };
static INLINE void CopyBlock(BYTE *to, const BYTE *from)
{
    UINT_PTR first = ((const UnalignedWord *)from)[0];
    UINT_PTR second = ((const UnalignedWord *)from)[1];
    ((UnalignedWord *)to)[0] = first;
    ((UnalignedWord *)to)[1] = second;
}
#else
typedef BYTE __attribute__((__vector_size__(16), __may_alias__, __aligned__(1))) UnalignedBlock;
enum { SIZE_COPY_BLOCK = sizeof(UnalignedBlock) };
static INLINE void CopyBlock(BYTE *to, const BYTE *from)
{
    *(UnalignedBlock *)to = *(const UnalignedBlock *)from;
}
#endif

// Copies `count` bytes from `from` to `to` inside the window with the
// result of a byte loop that runs forward: where the source lies just
// behind the destination, the bytes just written repeat.
//
// A block or a word at a time gives the same result whenever the source
// lies that far or more behind the destination, or anywhere ahead of it
// (or on it: a distance of a whole window). Closer behind,
// the bytes form a pattern of period `gap`: once the first few are in
// place, every later byte equals the one a whole number of periods of at
// least a word back, and the word copy runs from there.
static INLINE void CopyMatch(BYTE *to, const BYTE *from, DWORD count)
{
    UINT_PTR gap = (UINT_PTR)(to - from);
    if (gap - 1 < SIZE_COPY_WORD - 1) {
        UINT_PTR period = gap;
        while (period < SIZE_COPY_WORD)
            period += gap;
        DWORD lead = (DWORD)(period - gap); // bytes before `period` back is written
        if (lead > count)
            lead = count;
        count -= lead;
        while (lead-- != 0)
            *to++ = *from++;
        from = to - period;
    } else if (gap >= SIZE_COPY_BLOCK) {
        while (count >= SIZE_COPY_BLOCK) {
            CopyBlock(to, from);
            to += SIZE_COPY_BLOCK;
            from += SIZE_COPY_BLOCK;
            count -= SIZE_COPY_BLOCK;
        }
    }
    while (count >= SIZE_COPY_WORD) {
        *(UnalignedWord *)to = *(const UnalignedWord *)from;
        to += SIZE_COPY_WORD;
        from += SIZE_COPY_WORD;
        count -= SIZE_COPY_WORD;
    }
    // Less than a word is left: at most one piece of each smaller size.
    if (SIZE_COPY_WORD > SIZE_COPY_DWORD && count >= SIZE_COPY_DWORD) {
        *(UnalignedDword *)to = *(const UnalignedDword *)from;
        to += SIZE_COPY_DWORD;
        from += SIZE_COPY_DWORD;
        count -= SIZE_COPY_DWORD;
    }
    if (count >= SIZE_COPY_HALF) {
        *(UnalignedHalf *)to = *(const UnalignedHalf *)from;
        to += SIZE_COPY_HALF;
        from += SIZE_COPY_HALF;
        count -= SIZE_COPY_HALF;
    }
    if (count != 0)
        *to = *from;
}

// Drains the full window; the byte source gets its fields back first, as
// the chunk sink may end the run.
static INLINE int DrainFullWindow(const BitCursor &in)
{
    StoreInput(in);
    return DrainWindow(SIZE_WINDOW);
}

// What one step of DecodeSymbols found.
enum {
    STEP_NEXT = 0,   // a literal or a copy went into the window
    STEP_END = 1,    // the end-of-block code
    STEP_BAD = 2,    // bad data, or data that ran out
};

// Limits of the steps that need no test of the input's end or the window's.
enum {
    SIZE_MAX_MATCH = 258,     // the longest copy
    SIZE_STEP_INPUT = 16,     // more than one step can fetch: 48 code bits, 23 held
};

// The tables of a Huffman block, with their lookup bits and masks.
struct BlockCodes {
    const DecodingTable *LitTable;
    const DecodingTable *DistTable; // null when the block has no distance codes
    DWORD LitBits, LitMask;
    DWORD DistBits, DistMask;
};

// Decodes one literal/length code, and the distance of a length, into the
// window at `fill`.
//
// `sure`: at least SIZE_STEP_INPUT bytes wait in the byte source's buffer
// and the window has room for the longest copy before its end. Then no
// fetch can reach the end of the input, and as the input that has an end
// never gets bytes again, no filler byte has been taken; and the window
// cannot fill. The tests of all three are left out, as they cannot fail;
// every test of the data itself stays.
//
// Format notes: a copy may overlap the bytes it writes (distance below the
// length); the overlap repeats what was just written, as a byte loop
// would. Each pass of a copy stops at the window's end on either side,
// so no byte needs a wrap test; a source that reaches the end goes on from
// position 0 in the next pass.
static INLINE int DecodeStep(BitCursor &in, const BlockCodes &codes, BYTE *window,
                             DWORD &fill, bool sure)
{
    const DecodingEntry *entry =
        DecodeCode(in, codes.LitTable, codes.LitBits, codes.LitMask, sure);
    if (entry == 0)
        return STEP_BAD;
    DWORD kind = entry->SymbolKind;
    if (kind == CODE_LITERAL) {
        window[fill++] = (BYTE)entry->SymbolValue;
        if (!sure && fill == SIZE_WINDOW) {
            if (DrainFullWindow(in) != DECODE_OK)
                return STEP_BAD;
            fill = 0;
        }
        return STEP_NEXT;
    }
    if (kind == CODE_END_OF_BLOCK)
        return STEP_END;

    // A length: its base and `kind` extra bits, 3 to 258.
    DWORD extra;
    if (!TakeBits(in, kind, extra, sure))
        return STEP_BAD;
    DWORD length = entry->SymbolValue + extra;

    // Its distance, 1 to 32,768. A block without distance codes may hold
    // literals only.
    if (codes.DistTable == 0)
        return STEP_BAD;
    entry = DecodeCode(in, codes.DistTable, codes.DistBits, codes.DistMask, sure);
    if (entry == 0)
        return STEP_BAD;
    if (!TakeBits(in, entry->SymbolKind, extra, sure))
        return STEP_BAD;
    DWORD distance = entry->SymbolValue + extra;

    // A sure step whose source lies behind it in the window copies in one
    // pass: neither side reaches the window's end.
    if (sure && distance <= fill) {
        CopyMatch(window + fill, window + fill - distance, length);
        fill += length;
        return STEP_NEXT;
    }
    DWORD from = (fill - distance) & SIZE_WORD_MASK;
    for (;;) {
        from &= SIZE_WINDOW_MASK;
        DWORD pass = SIZE_WINDOW - (from > fill ? from : fill);
        if (pass > length)
            pass = length;
        CopyMatch(window + fill, window + from, pass);
        fill += pass;
        from += pass;
        length -= pass;
        if (!sure && fill == SIZE_WINDOW) {
            if (DrainFullWindow(in) != DECODE_OK)
                return STEP_BAD;
            fill = 0;
        }
        if (length == 0)
            return STEP_NEXT;
    }
}

// Runs sure steps for as long as they may run: the stretch of a block that
// lies far from the input's and the window's end, which is nearly all of
// it. It works on its own copies of the cursor and the codes, which stay
// in registers, and hands them back at the end.
static __attribute__((__noinline__)) int DecodeSureSteps(BitCursor &cursor,
                                                         const BlockCodes &blockCodes,
                                                         BYTE *window, DWORD &fillCell)
{
    BitCursor in = cursor;
    BlockCodes codes = blockCodes;
    DWORD fill = fillCell;
    int step = STEP_NEXT;
    while (in.End - in.Next >= SIZE_STEP_INPUT && fill < (DWORD)SIZE_WINDOW - SIZE_MAX_MATCH) {
        step = DecodeStep(in, codes, window, fill, true);
        if (step != STEP_NEXT)
            break;
    }
    cursor = in;
    fillCell = fill;
    return step;
}

// Decodes the codes of one Huffman block into the window, up to its
// end-of-block code. Most steps run in the sure form; near the end of the
// input buffer or of the window they take the full one.
static int DecodeSymbols(const DecodingTable *litTable, const DecodingTable *distTable,
                         int litBits, int distBits)
{
    BitCursor in; // private: its address never leaves this routine
    LoadBits(in);
    BlockCodes codes;
    codes.LitTable = litTable;
    codes.DistTable = distTable;
    codes.LitBits = (DWORD)litBits;
    codes.LitMask = LowBitMasks[litBits];
    codes.DistBits = (DWORD)distBits;
    codes.DistMask = LowBitMasks[distBits];
    BYTE *window = State.DecodeWindow;
    DWORD fill = State.WindowFill; // next position in the window

    int step = STEP_NEXT;
    do {
        step = DecodeSureSteps(in, codes, window, fill);
        if (step == STEP_NEXT)
            step = DecodeStep(in, codes, window, fill, false);
    } while (step == STEP_NEXT);
    if (step == STEP_BAD)
        return LeaveWith(in, DECODE_BAD_DATA);
    StoreBits(in);
    State.WindowFill = (WORD)fill;
    return LeaveWith(in, DECODE_OK);
}

// Copies LEN bytes of a stored block into the window.
//
// Format notes: whole bytes that the reservoir still holds from reading
// ahead come out first; after them each byte would pass through the
// reservoir as it is fetched. With the reservoir empty that is the byte
// itself, so the bytes still waiting in the byte source's buffer go into
// the window in runs, up to the end of the buffer, the block or the
// window. A byte is used (and its filler check made) before it enters the
// window, so a truncated block never passes a filler byte on.
static int CopyStoredBytes(BitCursor &in, DWORD length)
{
    BYTE *window = State.DecodeWindow;
    DWORD fill = State.WindowFill;
    while (length != 0) {
        DWORD run = 1;
        if (in.Bits == 0 && in.Next < in.End) {
            run = (DWORD)(in.End - in.Next);
            if (run > length)
                run = length;
            if (run > SIZE_WINDOW - fill)
                run = SIZE_WINDOW - fill;
            CopyRange(window + fill, in.Next, run);
            in.Next += run;
            in.Reservoir = 0; // bits read ahead of the bytes just copied
        } else {
            DWORD value;
            if (!TakeBits(in, BITS_BYTE, value))
                return DECODE_BAD_DATA;
            window[fill] = (BYTE)value;
        }
        fill += run;
        length -= run;
        if (fill == SIZE_WINDOW) {
            if (DrainFullWindow(in) != DECODE_OK)
                return DECODE_BAD_DATA;
            fill = 0;
        }
    }
    State.WindowFill = (WORD)fill;
    return DECODE_OK;
}

// A stored block: LEN bytes as they are, after the bits up to the next byte
// boundary.
//
// Format notes: the skipped bits' values do not matter.
static int CopyStoredBlock(void)
{
    BitCursor in;
    LoadBits(in);
    if (!DropBits(in, in.Bits & BITS_BYTE_ALIGN))
        return LeaveWith(in, DECODE_BAD_DATA);
    DWORD length, complement;
    if (!TakeBits(in, BITS_STORED_LENGTH, length))
        return LeaveWith(in, DECODE_BAD_DATA);
    HaveBits(in, BITS_STORED_LENGTH);
    complement = PeekBits(in, BITS_STORED_LENGTH);
    if (length != (~complement & SIZE_WORD_MASK))
        return LeaveWith(in, DECODE_BAD_DATA);
    if (!DropBits(in, BITS_STORED_LENGTH))
        return LeaveWith(in, DECODE_BAD_DATA);
    if (CopyStoredBytes(in, length) != DECODE_OK)
        return LeaveWith(in, DECODE_BAD_DATA);
    StoreBits(in);
    return LeaveWith(in, DECODE_OK);
}

// A block with the fixed codes of the format, built afresh for each block.
static int DecodeFixedBlock(void)
{
    WORD lengths[SIZE_FIXED_LITLEN_CODES];
    DWORD symbol = 0;
    for (; symbol <= FIXED_LAST_8_BIT_LOW; symbol++)
        lengths[symbol] = FIXED_LENGTH_8;
    for (; symbol <= FIXED_LAST_9_BIT; symbol++)
        lengths[symbol] = FIXED_LENGTH_9;
    for (; symbol <= FIXED_LAST_7_BIT; symbol++)
        lengths[symbol] = FIXED_LENGTH_7;
    for (; symbol < SIZE_FIXED_LITLEN_CODES; symbol++)
        lengths[symbol] = FIXED_LENGTH_8;

    int litBits = LOOKUP_BITS_FIXED_LITLEN;
    int built = BuildDecodingTables(lengths, SIZE_FIXED_LITLEN_CODES, SIZE_MIN_LITLEN_CODES,
                                    LengthCodeBases, LengthCodeExtras,
                                    &HeldTables[HELD_LITLEN], &litBits);
    if (built == BUILD_OVERSUBSCRIBED)
        return DECODE_BAD_BLOCK;
    if (built == BUILD_INCOMPLETE)
        return EndBlock(DECODE_BAD_DATA);

    // 30 of the 32 five-bit codes: the only incomplete code accepted. The
    // two left over, distance codes 30 and 31, decode as CODE_INVALID.
    for (symbol = 0; symbol < SIZE_FIXED_DISTANCE_CODES; symbol++)
        lengths[symbol] = FIXED_DISTANCE_LENGTH;
    int distBits = LOOKUP_BITS_FIXED_DISTANCE;
    built = BuildDecodingTables(lengths, SIZE_FIXED_DISTANCE_CODES, 0,
                                DistanceCodeBases, DistanceCodeExtras,
                                &HeldTables[HELD_DISTANCE], &distBits);
    if (built == BUILD_OVERSUBSCRIBED)
        return EndBlock(DECODE_BAD_BLOCK);

    int result = DecodeSymbols(HeldTables[HELD_LITLEN], HeldTables[HELD_DISTANCE],
                               litBits, distBits);
    return EndBlock(result == DECODE_OK ? DECODE_OK : DECODE_BAD_DATA);
}

// Reads the code lengths of a dynamic block's literal/length and distance
// codes through its code-length code, into `lengths`.
//
// Format notes: a repeat of the previous length (16) as the very first code
// repeats length 0; a repeat may run on from the literal/length lengths
// into the distance lengths, but not past the last of them.
static int ReadCodeLengths(BitCursor &in, const DecodingTable *table, int lookupBits,
                           WORD *lengths, DWORD total)
{
    DWORD position = 0;
    WORD previous = 0;
    while (position < total) {
        const DecodingEntry *entry =
            DecodeCode(in, table, (DWORD)lookupBits, LowBitMasks[lookupBits]);
        if (entry == 0 || entry->SymbolKind != CODE_LITERAL)
            return DECODE_BAD_DATA;
        DWORD symbol = entry->SymbolValue;
        if (symbol < CODE_LENGTH_REPEAT_PREVIOUS) {
            lengths[position++] = (WORD)symbol;
            previous = (WORD)symbol;
            continue;
        }
        DWORD repeat;
        WORD value = 0;
        if (symbol == CODE_LENGTH_REPEAT_PREVIOUS) {
            if (!TakeBits(in, BITS_REPEAT_PREVIOUS, repeat))
                return DECODE_BAD_DATA;
            repeat += REPEAT_PREVIOUS_BASE;
            value = previous;
        } else if (symbol == CODE_LENGTH_REPEAT_SHORT_ZEROS) {
            if (!TakeBits(in, BITS_REPEAT_SHORT_ZEROS, repeat))
                return DECODE_BAD_DATA;
            repeat += REPEAT_SHORT_ZEROS_BASE;
            previous = 0;
        } else {
            if (!TakeBits(in, BITS_REPEAT_LONG_ZEROS, repeat))
                return DECODE_BAD_DATA;
            repeat += REPEAT_LONG_ZEROS_BASE;
            previous = 0;
        }
        if (repeat > total - position)
            return DECODE_BAD_DATA;
        while (repeat-- != 0)
            lengths[position++] = value;
    }
    return DECODE_OK;
}

// The head of a dynamic block: the counts, the code-length code and,
// through it, the lengths of the literal/length and distance codes.
static int ReadDynamicLengths(BitCursor &in, WORD *lengths, DWORD &litCount,
                              DWORD &distCount)
{
    DWORD codeLengthCount;
    if (!TakeBits(in, BITS_HLIT, litCount) || !TakeBits(in, BITS_HDIST, distCount) ||
        !TakeBits(in, BITS_HCLEN, codeLengthCount))
        return DECODE_BAD_DATA;
    litCount += SIZE_MIN_LITLEN_CODES;
    distCount += SIZE_MIN_DISTANCE_CODES;
    codeLengthCount += SIZE_MIN_CODE_LENGTH_CODES;
    if (litCount > SIZE_MAX_LITLEN_CODES || distCount > SIZE_MAX_DISTANCE_CODES)
        return DECODE_BAD_DATA;

    DWORD position = 0;
    for (; position < codeLengthCount; position++) {
        DWORD length;
        if (!TakeBits(in, BITS_CODE_LENGTH, length))
            return DECODE_BAD_DATA;
        lengths[CodeLengthOrder[position]] = (WORD)length;
    }
    for (; position < SIZE_CODE_LENGTH_CODES; position++)
        lengths[CodeLengthOrder[position]] = 0;

    StoreInput(in); // the builder may end the run when memory runs out
    int codeLengthBits = LOOKUP_BITS_CODE_LENGTHS;
    int built = BuildDecodingTables(lengths, SIZE_CODE_LENGTH_CODES, SIZE_CODE_LENGTH_CODES,
                                    0, 0, &HeldTables[HELD_LITLEN], &codeLengthBits);
    if (built == BUILD_OVERSUBSCRIBED)
        return DECODE_BAD_BLOCK;
    if (built == BUILD_INCOMPLETE || HeldTables[HELD_LITLEN] == 0)
        return EndBlock(DECODE_BAD_DATA);
    if (ReadCodeLengths(in, HeldTables[HELD_LITLEN], codeLengthBits, lengths,
                        litCount + distCount) != DECODE_OK)
        return EndBlock(DECODE_BAD_DATA);
    ReleaseHeldTables();
    return DECODE_OK;
}

// A block that carries its own codes: the counts, the code-length code,
// the code lengths through it, then the two codes.
//
// Format notes: of the incomplete codes only a single 1-bit code passes
// (the builder reports it complete); a block whose distance lengths are
// all 0 is allowed and may hold literals only.
static int DecodeDynamicBlock(void)
{
    WORD lengths[SIZE_MAX_LITLEN_CODES + SIZE_MAX_DISTANCE_CODES];
    BitCursor in;
    LoadBits(in);
    DWORD litCount, distCount;
    int built = ReadDynamicLengths(in, lengths, litCount, distCount);
    StoreInput(in);
    if (built != DECODE_OK)
        return built;
    StoreBits(in);

    int litBits = LOOKUP_BITS_LITLEN;
    built = BuildDecodingTables(lengths, litCount, SIZE_MIN_LITLEN_CODES,
                                LengthCodeBases, LengthCodeExtras,
                                &HeldTables[HELD_LITLEN], &litBits);
    if (built == BUILD_OVERSUBSCRIBED)
        return DECODE_BAD_BLOCK;
    if (built == BUILD_INCOMPLETE || HeldTables[HELD_LITLEN] == 0)
        return EndBlock(DECODE_BAD_DATA);

    int distBits = LOOKUP_BITS_DISTANCE;
    built = BuildDecodingTables(lengths + litCount, distCount, 0,
                                DistanceCodeBases, DistanceCodeExtras,
                                &HeldTables[HELD_DISTANCE], &distBits);
    if (built == BUILD_OVERSUBSCRIBED)
        return EndBlock(DECODE_BAD_BLOCK);
    if (built == BUILD_INCOMPLETE)
        return EndBlock(DECODE_BAD_DATA);

    int result = DecodeSymbols(HeldTables[HELD_LITLEN], HeldTables[HELD_DISTANCE],
                               litBits, distBits);
    return EndBlock(result == DECODE_OK ? DECODE_OK : DECODE_BAD_DATA);
}

// One block: its last-block bit into `last`, its type, and its contents.
static int DispatchBlock(int *last)
{
    BitCursor in;
    LoadBits(in);
    DWORD lastBit, type;
    if (!TakeBits(in, BITS_LAST_BLOCK, lastBit) || !TakeBits(in, BITS_BLOCK_TYPE, type))
        return LeaveWith(in, DECODE_BAD_DATA);
    *last = (int)lastBit;
    StoreBits(in);
    StoreInput(in);
    switch (type) {
    case BLOCK_STORED:
        return CopyStoredBlock();
    case BLOCK_FIXED:
        return DecodeFixedBlock();
    case BLOCK_DYNAMIC:
        return DecodeDynamicBlock();
    default:
        return DECODE_BAD_BLOCK;
    }
}

int ExpandStream(void)
{
    // Tables left behind by a stream that a fatal error or an abort ended.
    ReleaseHeldTables();
    State.WindowFill = 0;
    State.BitReservoir = 0;
    State.ReservoirBits = 0;
    FillerBits = 0;
    int last;
    do {
        int result = DispatchBlock(&last);
        if (result != DECODE_OK)
            return result;
    } while (last == 0);
    return DrainWindow(State.WindowFill);
}
