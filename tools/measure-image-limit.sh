#!/bin/bash
# measure-image-limit.sh [LOW_MIB HIGH_MIB [STEP_MIB]]
#
# Measures, under Wine, the largest archive a finished file can carry before
# the system refuses to start it (see tools/measure_image_limit.py). Builds
# a copy of mksfx without its size bound in build/measure (when its sources
# are newer), then runs the measurement in a Wine session of its own. Needs `make build` first and
# some GB of room in /tmp; on a machine that can't start 32-bit programs,
# run it through `tests/harness/vm run`.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
out=${OMBRIX_BUILD:-$top/build}/measure
mkdir -p "$out"
if [ -n "$(find "$top/tools/mksfx" "$top/src/core/devices.h" -newer "$out/mksfx" 2>/dev/null)" ] ||
    [ ! -x "$out/mksfx" ]; then
    g++ -std=c++20 -O2 -DMKSFX_LARGEST_CARRIED='((size_t)2047 << 20)' -I"$top/src" \
        "$top"/tools/mksfx/*.cpp -lz -o "$out/mksfx"
fi
OMBRIX_TIMEOUT=${OMBRIX_TIMEOUT:-7200} \
    exec "$top/tests/harness/wine-run" python3 "$top/tools/measure_image_limit.py" \
    "$out/mksfx" "$@"
