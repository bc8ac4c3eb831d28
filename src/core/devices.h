// The reserved device names of Windows, shared by the extractor's safe-name
// test and the builder, which refuses at build time what that test would
// stop at. Plain bytes, no platform types: the builder is a host program.
#ifndef OMBRIX_CORE_DEVICES_H
#define OMBRIX_CORE_DEVICES_H

// Names that Windows takes for a device in any folder and with any
// extension; matched without regard to case. Windows also counts the
// Latin-1 superscript digits 1, 2 and 3 (bytes B9, B2, B3) as port numbers.
static const char *const ReservedDeviceNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4",   "COM5",   "COM6",    "COM7", "COM8", "COM9",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4",   "LPT5",   "LPT6",    "LPT7", "LPT8", "LPT9",
    "COM\xB9", "COM\xB2", "COM\xB3", "LPT\xB9", "LPT\xB2", "LPT\xB3",
};

#endif
