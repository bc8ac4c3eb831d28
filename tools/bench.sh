#!/bin/sh
# Benchmarks the Deflate decoder and CRC-32 against zlib's inflate and
# crc32 on the same data: generated text, source code, a program binary and
# incompressible bytes of 8 MB each, plus a few files of the system when
# they are present. Twice:
# - native: the host build, optimised, against the system's zlib;
# - shipped build: the Windows build, whose codec is compiled as it is in
#   sfx.exe, against zlib for the same target, under Wine in a session of
#   its own (tests/harness/wine-run).
#   tools/bench.sh BUILD [MEGABYTES]
# Uses BUILD/host/codec_bench and BUILD/win/codec_bench.exe (make build
# makes both).
set -eu

BUILD=${1:?usage: bench.sh BUILD [MEGABYTES]}
MEGABYTES=${2:-8}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
NATIVE="$BUILD/host/codec_bench"
SHIPPED="$BUILD/win/codec_bench.exe"
for program in "$NATIVE" "$SHIPPED"; do
    if [ ! -x "$program" ]; then
        echo "bench: $program is missing; run make build first" >&2
        exit 1
    fi
done
files=""
for candidate in /usr/lib/x86_64-linux-gnu/libc.so.6 /usr/bin/cmake /usr/share/dict/words; do
    if [ -f "$candidate" ]; then files="$files $candidate"; fi
done

# shellcheck disable=SC2086
"$NATIVE" "$MEGABYTES" $files

# The same files by their Windows names: Wine's drive Z: is the root.
set -- "$MEGABYTES"
for file in $files; do
    set -- "$@" "Z:$(printf '%s' "$file" | tr / '\\')"
done
OMBRIX_BUILD=$BUILD OMBRIX_TIMEOUT=${BENCH_TIME_LIMIT:-1800} \
    "$SOURCE/tests/harness/wine-run" wine "$SHIPPED" "$@"
