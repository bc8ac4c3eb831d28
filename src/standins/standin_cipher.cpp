// Stand-in for the traditional decryption until it is built: no password
// ever fits.
#include "codec/codec.h"

int CheckEntryPassword(void)
{
    return 0;
}
