#!/usr/bin/env python3
"""Archives encrypted by Info-ZIP zip and by 7-Zip, decrypted by the program.

Makes archives with `zip -P` (files, a pipe in and out, a named pipe read
with -FI) and `7z -mem=ZipCrypto`, stored and deflated, and lists each
encrypted entry for the CipherArchives test of crypt_tests.exe. That test
decrypts every entry twice with the program's routines, in irregular pieces
and through the byte source whose refills decrypt in place, and writes the
data out. Here the data is compared with the original files: stored data
byte for byte, deflated data after inflating it with zlib.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipcrypto_check import decrypted_header  # noqa: E402

BUILD = os.environ["OMBRIX_WIN_BUILD"]
TEST_PROGRAM = os.path.join(BUILD, "crypt_tests.exe")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_inputs(folder):
    rng = random.Random(104)
    files = {
        "random.bin": bytes(rng.randrange(256) for _ in range(5000)),
        "text.txt": b"".join(b"line %d of the text\r\n" % i for i in range(400)),
        # several refills of data that deflates only partly
        "mixed.bin": b"".join(bytes(rng.randrange(16) for _ in range(300)) + b"=" * 200
                              for _ in range(40)),
        "one.txt": b"x",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return files


def run(command, **kw):
    subprocess.run(command, check=True, **kw)


def make_archives(folder, files):
    """(archive, password, {entry name: original file name}) for each archive."""
    archives = []
    names = ["random.bin", "text.txt", "mixed.bin", "one.txt"]
    mapping = {n: n for n in names}

    def zip_path(name):
        return os.path.join(folder, name)

    run(["zip", "-q", "-P", "secret", zip_path("zip-deflated.zip")] + names, cwd=folder)
    archives.append(("zip-deflated.zip", b"secret", mapping))
    run(["zip", "-q", "-0", "-P", "secret", zip_path("zip-stored.zip")] + names, cwd=folder)
    archives.append(("zip-stored.zip", b"secret", mapping))
    high = b"p\xe4\xdf w\xf6rd\xff"  # characters above 127, passed as bytes
    run([b"zip", b"-q", b"-P", high, zip_path("zip-high.zip").encode(), b"text.txt",
         b"random.bin"], cwd=folder)
    archives.append(("zip-high.zip", high, mapping))
    # From a pipe into a pipe: sizes and CRC unknown when the local header
    # is written, so a data descriptor follows and the check byte is the
    # time's.
    with open(zip_path("mixed.bin"), "rb") as source, open(zip_path("zip-pipe.zip"), "wb") as out:
        zipper = subprocess.Popen(["zip", "-q", "-fz-", "-P", "pipe pw", "-", "-"],
                                  stdin=source, stdout=subprocess.PIPE)
        out.write(zipper.stdout.read())
        assert zipper.wait() == 0
    archives.append(("zip-pipe.zip", b"pipe pw", {"-": "mixed.bin"}))
    fifo = zip_path("fifo")
    os.mkfifo(fifo)
    zipper = subprocess.Popen(["zip", "-q", "-P", "fifo pw", "-FI", zip_path("zip-fifo.zip"),
                               "fifo"], cwd=folder)
    with open(fifo, "wb") as f:
        f.write(files["text.txt"])
    assert zipper.wait() == 0
    archives.append(("zip-fifo.zip", b"fifo pw", {"fifo": "text.txt"}))
    for level, name in (("-mx0", "7z-stored.zip"), ("-mx5", "7z-deflated.zip")):
        run(["7z", "a", "-bd", "-tzip", "-mem=ZipCrypto", level, "-pseven", zip_path(name)]
            + names, cwd=folder, stdout=subprocess.DEVNULL)
        archives.append((name, b"seven", mapping))
    return archives


def main():
    work = tempfile.mkdtemp(prefix="ombrix-crypt-", dir=os.environ.get("OMBRIX_SESSION"))
    files = make_inputs(work)
    archives = make_archives(work, files)
    lines, expected = [], []
    kinds = set()
    for archive, password, mapping in archives:
        path = os.path.join(work, archive)
        raw = open(path, "rb").read()
        for info in zipfile.ZipFile(path).infolist():
            local = raw[info.header_offset:info.header_offset + 30]
            (_, _, flags, method, dos_time, _, crc, _, _, name_length,
             extra_length) = struct.unpack("<4sHHHHHIIIHH", local)
            assert flags & 1, (archive, info.filename)
            data_offset = info.header_offset + 30 + name_length + extra_length
            header = raw[data_offset:data_offset + 12]
            check = (dos_time >> 8) if flags & 8 else (crc >> 24)
            assert decrypted_header(password, header)[11] == check, (archive, info.filename)
            wrong = next(w for w in (b"wrong%d" % i for i in range(100))
                         if decrypted_header(w, header)[11] != check)
            kinds.add((archive.split("-")[0], method, bool(flags & 8)))
            output = os.path.join(work, "%s.%s.out" % (archive, info.filename))
            lines.append("\t".join([
                windows_path(path), str(data_offset), str(info.compress_size), str(flags),
                str(dos_time), str(crc), password.hex(), wrong.hex(), windows_path(output)]))
            expected.append((output, method, files[mapping[info.filename]], archive,
                             info.filename))
    # Both archivers, both methods, both kinds of check byte.
    for kind in (("zip", 0, True), ("zip", 8, True), ("7z", 0, False), ("7z", 8, False)):
        assert kind in kinds, kind

    manifest = os.path.join(work, "manifest.txt")
    with open(manifest, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, OMBRIX_CRYPT_MANIFEST=windows_path(manifest))
    result = subprocess.run(["wine", TEST_PROGRAM, "--gtest_filter=CipherArchives.*"], env=env)
    if result.returncode != 0:
        print("crypt_tests.exe failed", file=sys.stderr)
        return 1

    failures = 0
    for output, method, original, archive, name in expected:
        for way in ("pieces", "fetched"):
            data = open(output + "." + way, "rb").read()
            if method == 8:
                data = zlib.decompressobj(-15).decompress(data)
            if data != original:
                print("%s %s: data decrypted in %s differs" % (archive, name, way),
                      file=sys.stderr)
                failures += 1
    print("%d entries of %d archives decrypted, %d wrong" % (len(expected), len(archives),
                                                              failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
