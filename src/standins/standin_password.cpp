// Stand-in for the password dialog until it is built: never asks.
#include "ui/ui.h"

int AskPassword(HWND) { return 1; }
