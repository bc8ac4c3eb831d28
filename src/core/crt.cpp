// The two routines GCC may call by itself for structure copies and zeroing.
// The program has no C runtime, so they are here; only the extractor links
// this file.
#include <stddef.h>

extern "C" void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *to = (unsigned char *)destination;
    const unsigned char *from = (const unsigned char *)source;
    while (count-- != 0)
        *to++ = *from++;
    return destination;
}

extern "C" void *memset(void *block, int value, size_t count)
{
    unsigned char *to = (unsigned char *)block;
    while (count-- != 0)
        *to++ = (unsigned char)value;
    return block;
}
