"""Finds the largest archive a finished file can carry and still be loaded.

Runs inside a Wine session (tools/measure-image-limit.sh starts it so). The
archive lies inside the program's image, so a larger archive makes a larger
image; past some size the system refuses to start the program at all. This
script builds finished files around that size with a copy of mksfx that has
no bound of its own (MKSFX, the first argument), starts each with "-info"
(answered before anything else, so a box means the program ran) and halves
the interval until it is STEP MiB wide (LOW alone when HIGH is not above
it). First it checks the real builder's bound: a finished file with the
largest archive build/mksfx takes opens its dialog.

    measure_image_limit.py MKSFX [LOW_MIB HIGH_MIB [STEP_MIB]]

Each archive holds one stored entry of zeros, written sparse. Prints one
line per try and the figure at the end.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import sfxdriver  # noqa: E402
from sfxdriver import Driver, DriverError  # noqa: E402

MIB = 1 << 20
NAME = b"zeros.bin"
# Local header, central header and end record around the entry's data.
ZIP_OVERHEAD = 30 + 46 + 2 * len(NAME) + 22

_zero_crcs = {0: 0}  # size -> CRC-32 of that many zero bytes


def crc_of_zeros(size):
    start = max(s for s in _zero_crcs if s <= size)
    crc = _zero_crcs[start]
    chunk = bytes(MIB)
    done = start
    while done < size:
        n = min(MIB, size - done)
        crc = zlib.crc32(chunk[:n], crc)
        done += n
        if done % (64 * MIB) == 0:
            _zero_crcs[done] = crc
    _zero_crcs[size] = crc
    return crc


def write_zip(path, total):
    """A ZIP archive of exactly TOTAL bytes: one stored entry of zeros."""
    size = total - ZIP_OVERHEAD
    crc = crc_of_zeros(size)
    dos_date = (1 << 5) | 1  # 1 January 1980
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, dos_date,
                        crc, size, size, len(NAME), 0) + NAME
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0,
                          dos_date, crc, size, size, len(NAME), 0, 0, 0, 0, 0,
                          0) + NAME
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                      len(local) + size, 0)
    with open(path, "wb") as f:
        f.write(local)
        f.seek(len(local) + size)
        f.write(central + end)


def image_range(exe):
    """(ImageBase, ImageBase + SizeOfImage) from the optional header."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    optional = sfxdriver.pe_check.nt_headers(head) + 24
    base = struct.unpack_from("<I", head, optional + 28)[0]
    return base, base + struct.unpack_from("<I", head, optional + 56)[0]


def build(mksfx, folder, total):
    archive = os.path.join(folder, "big.zip")
    exe = os.path.join(folder, "big.exe")
    write_zip(archive, total)
    stub = os.path.join(sfxdriver.BUILD, "sfx.exe")
    result = subprocess.run([mksfx, "--stub", stub, exe, archive], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=1800)
    os.remove(archive)
    if result.returncode != 0:
        raise SystemExit("mksfx failed: " + result.stderr.decode(errors="replace"))
    return exe


def starts(exe, args, caption=None):
    """(True, what showed) when the program started and showed a box (or
    the window CAPTION); (False, why) when it did not start."""
    with Driver() as d:
        try:
            d.start(exe, args)
        except DriverError as error:
            return False, str(error)
        try:
            if caption:
                window = d.wait_window(caption, substring=True, timeout=120)
            else:
                window = d.wait_message_box(timeout=120)
        except DriverError as error:
            return False, "no window: " + str(error)
        shown = window.caption or "a box"
        d.kill()
        return True, shown


def try_size(mksfx, folder, mib):
    exe = build(mksfx, folder, mib * MIB)
    base, end = image_range(exe)
    ok, what = starts(exe, "-info")
    os.remove(exe)
    print("archive %5d MiB: image 0x%08x-0x%08x: %s (%s)"
          % (mib, base, end, "starts" if ok else "refused", what), flush=True)
    return ok, end


def main():
    sfxdriver.require_session()
    mksfx = sys.argv[1]
    low, high = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (1024, 2040)
    step = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    folder = tempfile.mkdtemp(prefix="image-limit-", dir=os.environ.get("OMBRIX_SESSION"))

    # The real builder's bound: its largest archive gets the whole dialog.
    exe = build(sfxdriver.mksfx_path(), folder, (1 << 30) - 64 * 1024)
    ok, what = starts(exe, "", caption=sfxdriver.PRODUCT_TITLE)
    print("build/mksfx's largest archive (1 GiB less 64 KiB), image ends at 0x%08x: %s (%s)"
          % (image_range(exe)[1], "the dialog shows" if ok else "FAILS", what), flush=True)
    os.remove(exe)

    ok, low_end = try_size(mksfx, folder, low)
    if high <= low:
        return
    if not ok:
        raise SystemExit("an archive of %d MiB already fails; start lower" % low)
    ok, _ = try_size(mksfx, folder, high)
    if ok:
        print("an archive of %d MiB still starts; the limit lies above" % high)
        return
    while high - low > step:
        middle = (low + high) // 2
        ok, end = try_size(mksfx, folder, middle)
        if ok:
            low, low_end = middle, end
        else:
            high = middle
    print("largest archive that starts: %d MiB (image ends at 0x%08x); %d MiB fails"
          % (low, low_end, high))


if __name__ == "__main__":
    main()
