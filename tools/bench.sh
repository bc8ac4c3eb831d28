#!/bin/sh
# Benchmarks the Deflate decoder and CRC-32 against zlib's inflate and
# crc32, natively and optimised, on the same data: generated text, source
# code, a system binary and incompressible bytes of 8 MB each, plus a few
# files of the system when they are present.
#   tools/bench.sh BUILD [MEGABYTES]
# Uses BUILD/host/codec_bench from the host tree (make build makes it).
set -eu

BUILD=${1:?usage: bench.sh BUILD [MEGABYTES]}
MEGABYTES=${2:-8}
BENCH="$BUILD/host/codec_bench"
if [ ! -x "$BENCH" ]; then
    echo "bench: $BENCH is missing; run make build first" >&2
    exit 1
fi
files=""
for candidate in /usr/lib/x86_64-linux-gnu/libc.so.6 /usr/bin/cmake /usr/share/dict/words; do
    if [ -f "$candidate" ]; then files="$files $candidate"; fi
done
# shellcheck disable=SC2086
exec "$BENCH" "$MEGABYTES" $files
