// Stand-in for set-up until the configuration block is built: no archive,
// an unfinished file.
#include "core/config.h"
#include "core/state.h"

volatile ConfigBlockRecord ConfigBlock = {
    {'K', 'T', 'Q', 0x01, 's', 'f', 'x', 0x02},
};

void PrepareArchive(void) {}
int VerifyEntryPoint(void) { return 1; }
void ReleaseIoResources(void) {}
