// The byte routines that every area uses to copy, compare and fill.
#include "core/state.h"

// CopyWords moves the most of a copy it can in pieces larger than a byte,
// with the result of a byte loop, and leaves the rest to the caller.
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2__)
// The extractor's own target, the 386 family, has no registers wider than
// a word; its string move copies double words fastest, from the 386 to
// today's processors, which run it in large pieces. It moves one double
// word after the other, as a loop would: with the source a double word or
// more behind the destination, every double word it reads has been written.
enum { SIZE_COPY_DWORD = sizeof(DWORD) };
static inline void CopyWords(BYTE *&to, const BYTE *&from, DWORD &count)
{
    if ((UINT_PTR)(to - from) < SIZE_COPY_DWORD)
        return;
    UINT_PTR dwords = count / SIZE_COPY_DWORD;
    count %= SIZE_COPY_DWORD;
    __asm__ volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(dwords) : : "memory");
}
#else
// Elsewhere (the native builds for tests and benchmarks), unaligned blocks
// of 16 bytes, four a turn while they last: all four are read before any is
// written, so the source must lie four blocks away. Then single blocks, and
// machine words.
typedef BYTE __attribute__((__vector_size__(16), __may_alias__, __aligned__(1))) UnalignedBlock;
typedef UINT_PTR __attribute__((__may_alias__, __aligned__(1))) UnalignedWord;
enum {
    SIZE_COPY_WORD = sizeof(UINT_PTR),
    SIZE_COPY_BLOCK = sizeof(UnalignedBlock),
    SIZE_COPY_RUN = 4 * sizeof(UnalignedBlock),
};

static inline void CopyWords(BYTE *&to, const BYTE *&from, DWORD &count)
{
    UINT_PTR gap = (UINT_PTR)(to - from);
    if (gap < SIZE_COPY_WORD)
        return;
    if (gap >= SIZE_COPY_RUN) {
        while (count >= SIZE_COPY_RUN) {
            UnalignedBlock first = ((const UnalignedBlock *)from)[0];
            UnalignedBlock second = ((const UnalignedBlock *)from)[1];
            UnalignedBlock third = ((const UnalignedBlock *)from)[2];
            UnalignedBlock fourth = ((const UnalignedBlock *)from)[3];
            ((UnalignedBlock *)to)[0] = first;
            ((UnalignedBlock *)to)[1] = second;
            ((UnalignedBlock *)to)[2] = third;
            ((UnalignedBlock *)to)[3] = fourth;
            to += SIZE_COPY_RUN;
            from += SIZE_COPY_RUN;
            count -= SIZE_COPY_RUN;
        }
    }
    if (gap >= SIZE_COPY_BLOCK) {
        while (count >= SIZE_COPY_BLOCK) {
            *(UnalignedBlock *)to = *(const UnalignedBlock *)from;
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
}
#endif

// Copies forward, with the result of a byte loop also where the ranges
// overlap. Pieces of several bytes give that result whenever the source
// lies ahead of the destination or at least a piece behind it; closer
// behind, and for the last bytes, byte by byte.
void *CopyRange(void *destination, const void *source, DWORD count)
{
    BYTE *to = (BYTE *)destination;
    const BYTE *from = (const BYTE *)source;
    CopyWords(to, from, count);
    while (count-- != 0)
        *to++ = *from++;
    return destination;
}

// 0 when equal (also for a count of 0), 1 at the first difference; no order.
int CompareBytes(const void *first, const void *second, DWORD count)
{
    const BYTE *a = (const BYTE *)first;
    const BYTE *b = (const BYTE *)second;
    while (count-- != 0)
        if (*a++ != *b++)
            return 1;
    return 0;
}

void *FillBytes(void *block, int value, DWORD count)
{
    BYTE *to = (BYTE *)block;
    while (count-- != 0)
        *to++ = (BYTE)value;
    return block;
}
