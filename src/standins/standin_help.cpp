// Stand-in for Help and the archiver until they are built.
#include "ui/ui.h"

void ShowHelp(void) {}

int LaunchArchiver(void) { return 0; }
