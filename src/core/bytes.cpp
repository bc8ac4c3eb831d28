// The byte routines that every area uses to copy, compare and fill.
#include "core/state.h"

// Unaligned blocks of 16 bytes and machine words, for copies that move
// several bytes at a time. Where the machine has no 16-byte registers the
// compiler moves a block in words.
typedef BYTE __attribute__((__vector_size__(16), __may_alias__, __aligned__(1))) UnalignedBlock;
typedef UINT_PTR __attribute__((__may_alias__, __aligned__(1))) UnalignedWord;
enum {
    SIZE_COPY_BLOCK = sizeof(UnalignedBlock),
    SIZE_COPY_RUN = 4 * sizeof(UnalignedBlock),
    SIZE_COPY_WORD = sizeof(UINT_PTR),
};

// Copies forward, with the result of a byte loop also where the ranges
// overlap. Blocks give that result whenever the source lies ahead of the
// destination or at least a block behind it; closer behind, byte by byte.
void *CopyRange(void *destination, const void *source, DWORD count)
{
    BYTE *to = (BYTE *)destination;
    const BYTE *from = (const BYTE *)source;
    if ((UINT_PTR)(to - from) >= SIZE_COPY_BLOCK) {
        // Four blocks a turn while they last: all four are read before any
        // is written, so the source must lie four blocks away.
        if ((UINT_PTR)(to - from) >= SIZE_COPY_RUN) {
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
        while (count >= SIZE_COPY_BLOCK) {
            *(UnalignedBlock *)to = *(const UnalignedBlock *)from;
            to += SIZE_COPY_BLOCK;
            from += SIZE_COPY_BLOCK;
            count -= SIZE_COPY_BLOCK;
        }
        while (count >= SIZE_COPY_WORD) {
            *(UnalignedWord *)to = *(const UnalignedWord *)from;
            to += SIZE_COPY_WORD;
            from += SIZE_COPY_WORD;
            count -= SIZE_COPY_WORD;
        }
    }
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
