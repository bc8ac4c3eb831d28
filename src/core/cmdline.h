// The command line: "-info" and the automatic-mode switches.
#ifndef OMBRIX_CORE_CMDLINE_H
#define OMBRIX_CORE_CMDLINE_H

// 1 when "-info" occurs anywhere in the tail (exact case).
int IsInfoRequested(const char *tail);
// Applies the first switch of the tail: may set or clear AutoMode and set
// DestinationFolder. Upper-cases part of the tail in place.
void ApplyCommandLine(char *tail);

#endif
