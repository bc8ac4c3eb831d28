// The byte routines that every area uses to copy, compare and fill.
#include "core/state.h"

void *CopyRange(void *destination, const void *source, DWORD count)
{
    BYTE *to = (BYTE *)destination;
    const BYTE *from = (const BYTE *)source;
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
