#!/bin/sh
# Fuzzes the Deflate decoder natively with libFuzzer for SECONDS seconds.
#   tools/fuzz.sh BUILD SECONDS [WORKERS]
# Builds BUILD/fuzz/fuzz_decoder with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer), makes a small seed corpus of raw Deflate
# streams with zlib, and runs the fuzzer with WORKERS processes (all cores
# by default). The corpus it grows
# stays in BUILD/fuzz/corpus for the next run; a crashing input is saved as
# BUILD/fuzz/crash-* and makes the script fail.
set -eu

BUILD=${1:?usage: fuzz.sh BUILD SECONDS}
SECONDS_TO_RUN=${2:?usage: fuzz.sh BUILD SECONDS}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$BUILD"
OUT=$(cd "$BUILD" && pwd)/fuzz
mkdir -p "$OUT/seeds" "$OUT/corpus"

CXX=${FUZZ_CXX:-clang++}
SANITIZE="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
SOURCES="$SOURCE/src/codec/*.cpp $SOURCE/src/core/input.cpp $SOURCE/src/core/bytes.cpp
         $SOURCE/tools/native/shim.cpp
         $SOURCE/tests/codec/fuzz_decoder.cpp"
# Rebuild when any source is newer than the fuzzer.
rebuild=1
if [ -x "$OUT/fuzz_decoder" ]; then
    rebuild=0
    for file in $SOURCES $SOURCE/src/codec/*.h $SOURCE/src/core/*.h $SOURCE/tools/native/*.h; do
        if [ "$file" -nt "$OUT/fuzz_decoder" ]; then rebuild=1; fi
    done
fi
if [ $rebuild = 1 ]; then
    # shellcheck disable=SC2086
    $CXX -std=c++20 -O1 -g $SANITIZE \
        -I"$SOURCE/tools/native" -I"$SOURCE/src" -I"$SOURCE" -I"$SOURCE/tests/codec" \
        $SOURCES -lz -o "$OUT/fuzz_decoder"
fi

# Seeds: raw Deflate streams of several kinds, levels and strategies, and a
# few hand-made blocks.
python3 - "$OUT/seeds" <<'PY'
import os, random, sys, zlib
out = sys.argv[1]
rng = random.Random(1)
texts = [
    b"",
    b"a",
    b"hello, hello, hello world\n" * 20,
    bytes(rng.randrange(256) for _ in range(700)),
    b"\0" * 3000,
    b"".join(rng.choice([b"the ", b"window ", b"archive ", b"of ", b"\n"]) for _ in range(600)),
]
strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
n = 0
for text in texts:
    for level in (0, 1, 6, 9):
        for strategy in strategies:
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            data = c.compress(text) + c.flush()
            with open(os.path.join(out, "seed-%03d" % n), "wb") as f:
                f.write(data)
            n += 1
# Every length and distance code at least once (a wrong base in any row of
# the decoder's tables fails on this seed): 32K of random two-letter text,
# which Huffman coding packs to about a bit a letter and in which a piece of
# 30 letters is as good as unique, then a copy from a distance at the bottom
# of each distance range and one with a length at the bottom of each length
# range, each ended by a byte of its own so that zlib's match is the copy
# itself. About 5.6 KB at level 9, under -max_len.
text = bytearray(rng.choice(b"ab") for _ in range(32768))
mark = 0x21
for distance in (1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
                 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577):
    for _ in range(30):
        text.append(text[-distance])
    text.append(mark)
    mark += 1
for length in (3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
               83, 99, 115, 131, 163, 195, 227, 258):
    start = len(text) - 1000
    text += text[start:start + length] + bytes([mark])
    mark += 1
c = zlib.compressobj(9, zlib.DEFLATED, -15)
with open(os.path.join(out, "every-code"), "wb") as f:
    f.write(c.compress(bytes(text)) + c.flush())
for name, data in {
    "fixed-empty": bytes([0x03, 0x00]),
    "stored-empty": bytes([0x01, 0x00, 0x00, 0xFF, 0xFF]),
    "type-3": bytes([0x07]),
}.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
PY

JOBS=${3:-$(nproc 2>/dev/null || echo 2)}
cd "$OUT"
rm -f fuzz-*.log
touch .start
set +e
./fuzz_decoder -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -jobs="$JOBS" -workers="$JOBS" -print_final_stats=1 \
    -artifact_prefix="$OUT/" corpus seeds > fuzz.log 2>&1
status=$?
set -e
# With -jobs each worker writes fuzz-N.log; summarise them.
cat fuzz-*.log 2>/dev/null | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|fuzz_decoder:" | \
    awk '/number_of_executed_units/ {runs += $2; next} {print} END {print "executions:", runs}'
echo "corpus: $(ls corpus | wc -l) inputs"
found=$(find . -maxdepth 1 -newer .start \( -name 'crash-*' -o -name 'leak-*' -o \
         -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
if [ "$found" -ne 0 ]; then
    echo "fuzz: $found failing inputs saved in $OUT" >&2
    exit 1
fi
exit $status
