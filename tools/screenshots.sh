#!/bin/bash
# tools/screenshots.sh [OUTPUT_FOLDER]
#
# Makes the README's screenshots of the main dialog (before, during and
# after a run) in OUTPUT_FOLDER (default docs/), from a sample file built
# with build/mksfx and run under Wine in a private prefix and display
# (tests/harness/wine-run, whose prefix has the fonts that the meter's text
# needs).
# Builds first when build/sfx.exe or build/mksfx is missing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$top/docs}")
cd "$top"
if [ ! -f build/sfx.exe ] || [ ! -f build/mksfx ]; then
    make build
fi
export OMBRIX_BUILD=$top/build OMBRIX_WIN_BUILD=$top/build/win OMBRIX_SOURCE=$top
OMBRIX_TIMEOUT=240 tests/harness/wine-run python3 tools/screenshots.py "$output"
