#!/bin/bash
# make demo: makes a self-extracting file from a small sample folder with the
# builder, runs it under Wine in automatic mode (private prefix and display),
# and compares what it unzipped with the sample. On a machine that can't
# start 32-bit programs, Wine runs in the emulated Debian machine
# (tests/harness/vm), which sees this source tree at the same path.
set -eu
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
harness=$source_dir/tests/harness
export OMBRIX_BUILD=$build
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/sample/docs/notes" "$demo/sample/empty folder" "$demo/out"

printf 'Hello from the Ombrix Self-Extractor demo.\n' > "$demo/sample/readme.txt"
seq 1 20000 > "$demo/sample/docs/numbers.txt"
printf 'A name beyond ASCII, in code page 1252 on Windows.\n' > "$demo/sample/docs/Übersicht.txt"
head -c 100000 /dev/urandom > "$demo/sample/docs/notes/random.bin"
: > "$demo/sample/docs/notes/empty.txt"
touch -d '2001-02-03 04:05:06' "$demo/sample/readme.txt"

"$build/mksfx" --auto "$demo/sample.exe" "$demo/sample"
echo "demo: made $demo/sample.exe ($(stat -c %s "$demo/sample.exe") bytes)"

out_wine="Z:$(echo "$demo/out" | tr / '\\')"
where=(env)
timeout_seconds=120
if ! "$harness/wine-can-run" 2>/dev/null; then
    if "$harness/vm" ready; then
        echo "demo: this machine can't start 32-bit programs, so Wine runs in an emulated Debian machine (a few minutes)"
    else
        echo "demo: this machine can't start 32-bit programs, so Wine runs in an emulated Debian machine, made first (about 10 minutes, once per build tree), then the demo (a few minutes)"
    fi
    "$harness/vm" image
    where=("$harness/vm" run env)
    timeout_seconds=600
fi
echo "demo: running sample.exe /auto \"$out_wine\" under Wine"
# The emulated machine's command gets no variables of ours: env sets them.
"${where[@]}" OMBRIX_BUILD="$build" OMBRIX_TIMEOUT=$timeout_seconds "$harness/wine-run" \
    wine "$demo/sample.exe" /auto "$out_wine"
echo "demo: sample.exe ended with exit code $?"

if diff -r "$demo/sample" "$demo/out" >/dev/null; then
    echo "demo: every file unzipped into $demo/out equals the sample"
    ls -lR --time-style=+%Y-%m-%d\ %H:%M:%S "$demo/out" | sed 's/^/  /'
else
    echo "demo: the unzipped files differ from the sample" >&2
    diff -r "$demo/sample" "$demo/out" >&2 || true
    exit 1
fi
