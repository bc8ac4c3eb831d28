#!/usr/bin/env python3
"""mksfx: finished files read back field by field, opened by ZIP tools, ZIP
inputs made right for the extractor (streamed entries, UTF-8 names), and
every refusal (one line, nonzero exit, no output)."""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import pe_check  # noqa: E402
from pipe import Pipe  # noqa: E402
from zip_bytes import Entry, build_zip  # noqa: E402

BUILD = os.environ.get("OMBRIX_BUILD", "build")
MKSFX = os.path.join(BUILD, "mksfx")
STUB = os.path.join(BUILD, "sfx.exe")
MARKER = b"KTQ\x01sfx\x02"

OPT_OVERWRITE_WITHOUT_PROMPT = 0x2
OPT_CUSTOM_CAPTION = 0x10
OPT_AUTO_MODE = 0x200
OPT_CRC_AFTER_HEADERS = 0x800
OPT_DIALOG_CAPTION = 0x40000
OPT_PROMPT_TWO_BUTTONS = 0x80000
OPT_PROMPT_OK_CANCEL = 0x100000
CARRIER_CHARACTERISTICS = 0xE2000040
# The most that a finished file carries of archive and header strings: they
# lie inside its image, which must load into a 32-bit process.
LARGEST_ARCHIVE = 1 << 30


def config_block(data):
    at = data.index(MARKER)
    names = ("StubCrc ArchiveStart HeaderStringsOffset EndRecordOffset TotalUncompressedSize "
             "OptionFlags ReservedA ReservedB ReservedC BuiltMarker ReservedD ReservedE "
             "ReservedF ExpectedEntryPoint").split()
    values = struct.unpack_from("<IIIIIIIIHHIIHI", data, at + 8)
    block = dict(zip(names, values))
    block["at"] = at
    return block


def pe_info(data):
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, nt + 6)[0]
    sections = []
    for i in range(count):
        h = nt + 248 + 40 * i
        name = data[h:h + 8].rstrip(b"\0")
        vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", data, h + 8)
        characteristics = struct.unpack_from("<I", data, h + 36)[0]
        sections.append((name, vsize, va, raw_size, raw_ptr, characteristics))
    entry, = struct.unpack_from("<I", data, nt + 40)
    file_alignment, = struct.unpack_from("<I", data, nt + 60)
    image_size, = struct.unpack_from("<I", data, nt + 80)
    return dict(nt=nt, sections=sections, entry=entry, file_alignment=file_alignment,
                image_size=image_size, section_table=nt + 248)


def stub_crc(data, start, end, block_at):
    rng = bytearray(data[:end])
    rng[block_at + 8:block_at + 12] = bytes(4)
    return zlib.crc32(bytes(rng[start:end]))


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mksfx-test-")
        self.folder = os.path.join(self.dir, "in")
        os.makedirs(os.path.join(self.folder, "sub", "empty"))
        self.files = {
            "a.txt": b"hello\r\n",
            "sub/numbers.txt": "".join(f"{i}\n" for i in range(20000)).encode(),
            "sub/random.bin": os.urandom(70000),
            "zero.bin": b"",
        }
        for name, content in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def tree(self, name, files):
        top = self.path(name)
        write_tree(top, files)
        return top

    def write_file(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def mksfx(self, *args):
        return subprocess.run([MKSFX, *args], capture_output=True, text=True)

    def build(self, *args, source=None):
        out = self.path("out.exe")
        result = self.mksfx(*args, out, source or self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        pe_check.check_build(out, args)
        with open(out, "rb") as f:
            return out, f.read()


class FinishedFileTest(Fixture):
    def check_zip(self, out, expected):
        with zipfile.ZipFile(out) as z:
            self.assertIsNone(z.testzip())
            for name, content in expected.items():
                self.assertEqual(z.read(name), content, name)
        result = subprocess.run(["unzip", "-t", out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("warning", (result.stdout + result.stderr).lower())

    def test_folder_becomes_an_archive_that_zip_tools_open(self):
        out, data = self.build()
        self.check_zip(out, self.files)
        with zipfile.ZipFile(out) as z:
            names = z.namelist()
        self.assertIn("sub/", names)
        self.assertIn("sub/empty/", names)
        self.assertLess(names.index("sub/"), names.index("sub/numbers.txt"))

    def test_zip_input_is_carried_and_relocated(self):
        for maker in ("python", "zip"):
            with self.subTest(maker=maker):
                archive = self.path(f"input-{maker}.zip")
                if maker == "python":
                    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                        for name, content in self.files.items():
                            z.writestr(name, content)
                        z.comment = b"a comment"
                else:
                    subprocess.run(["zip", "-qr", archive, "."], cwd=self.folder, check=True)
                out, data = self.build(source=archive)
                self.check_zip(out, self.files)

    def test_configuration_block(self):
        out, data = self.build("--folder", "C:\\x", "--info", "about this", "--prompt", "go?")
        block = config_block(data)
        pe = pe_info(data)
        start = block["ArchiveStart"]
        self.assertEqual(data[start:start + 4], b"PK\x03\x04")
        self.assertEqual(data[block["EndRecordOffset"]:block["EndRecordOffset"] + 4],
                         b"PK\x05\x06")
        self.assertEqual(block["EndRecordOffset"] + 22, len(data))
        strings = data[block["HeaderStringsOffset"]:start]
        self.assertEqual(strings, b"C:\\x\0\0go?\0\0about this\0")
        self.assertEqual(block["TotalUncompressedSize"], sum(map(len, self.files.values())))
        self.assertNotEqual(block["BuiltMarker"], 0)
        self.assertEqual(block["ExpectedEntryPoint"], pe["entry"])
        self.assertEqual(block["OptionFlags"], 0)
        self.assertEqual(block["StubCrc"], stub_crc(data, 0, start, block["at"]))

    def test_carrier_section(self):
        with open(STUB, "rb") as f:
            stub = f.read()
        out, data = self.build("--info", "x")
        pe, before = pe_info(data), pe_info(stub)
        self.assertEqual(len(pe["sections"]), len(before["sections"]) + 1)
        name, vsize, va, raw_size, raw_ptr, characteristics = pe["sections"][-1]
        self.assertEqual(name, b"_ombrix_")
        self.assertEqual(characteristics, CARRIER_CHARACTERISTICS)
        self.assertEqual(raw_ptr + raw_size, len(data))
        self.assertEqual(raw_ptr % pe["file_alignment"], 0)
        self.assertEqual(raw_size % pe["file_alignment"], 0)
        self.assertLessEqual(raw_ptr, config_block(data)["HeaderStringsOffset"])
        self.assertGreaterEqual(pe["image_size"], va + vsize)
        # Behind the headers the stub's sections are carried unchanged, but
        # for the configuration block that the builder filled in.
        block_at = config_block(stub)["at"]
        self.assertEqual(config_block(data)["at"], block_at)
        first_data = before["sections"][0][4]
        unchanged = lambda d: d[first_data:block_at] + d[block_at + 58:len(stub)]
        self.assertEqual(unchanged(data), unchanged(stub))

    def test_no_header_strings_without_string_options(self):
        out, data = self.build()
        block = config_block(data)
        self.assertEqual(block["HeaderStringsOffset"], 0)
        out, data = self.build("--empty-header-strings")
        block = config_block(data)
        self.assertEqual(data[block["HeaderStringsOffset"]:block["ArchiveStart"]], bytes(5))

    def test_option_bits(self):
        cases = [
            (["--auto"], OPT_AUTO_MODE),
            (["--overwrite"], OPT_OVERWRITE_WITHOUT_PROMPT),
            (["--caption", "Cap"], OPT_CUSTOM_CAPTION),
            (["--dialog-caption"], OPT_DIALOG_CAPTION),
            (["--prompt-buttons", "yesno"], OPT_PROMPT_TWO_BUTTONS),
            (["--prompt-buttons", "okcancel"], OPT_PROMPT_TWO_BUTTONS | OPT_PROMPT_OK_CANCEL),
            (["--crc-after-headers"], OPT_CRC_AFTER_HEADERS),
            (["--flags", "9100"], 0x9100),
            (["--flags", "0x80000000", "--auto"], 0x80000000 | OPT_AUTO_MODE),
        ]
        for args, flags in cases:
            with self.subTest(args=args):
                out, data = self.build(*args)
                self.assertEqual(config_block(data)["OptionFlags"], flags)

    def test_crc_choices(self):
        out, data = self.build("--no-crc")
        self.assertEqual(config_block(data)["StubCrc"], 0)
        out, data = self.build("--crc-after-headers", "--info", "i")
        block, pe = config_block(data), pe_info(data)
        self.assertEqual(block["StubCrc"],
                         stub_crc(data, pe["section_table"], block["ArchiveStart"], block["at"]))
        self.assertNotEqual(block["StubCrc"], stub_crc(data, 0, block["ArchiveStart"], block["at"]))

    def test_raw_overrides(self):
        out, data = self.build("--built-marker", "0", "--entry-point", "1234",
                               "--end-record-offset", "7", "--total-size", "99",
                               "--stub-crc", "abcd")
        block = config_block(data)
        self.assertEqual(block["BuiltMarker"], 0)
        self.assertEqual(block["ExpectedEntryPoint"], 0x1234)
        self.assertEqual(block["EndRecordOffset"], 7)
        self.assertEqual(block["TotalUncompressedSize"], 99)
        self.assertEqual(block["StubCrc"], 0xABCD)

    def test_header_block_file_is_taken_unchecked(self):
        raw = self.path("block.bin")
        with open(raw, "wb") as f:
            f.write(b"F" * 1257)
        out, data = self.build("--header-block", raw)
        block = config_block(data)
        self.assertEqual(block["ArchiveStart"] - block["HeaderStringsOffset"], 1257)

    def test_longest_strings_are_accepted(self):
        out, data = self.build("--folder", "f" * 260, "--caption", "c" * 64,
                               "--info", "i" * 511, "--reserved", "r" * 103,
                               "--prompt", "p" * 300)
        block = config_block(data)
        self.assertLessEqual(block["ArchiveStart"] - block["HeaderStringsOffset"], 1256)

    def test_help_names_every_option(self):
        result = self.mksfx("--help")
        self.assertEqual(result.returncode, 0)
        for option in ("--auto", "--overwrite", "--flags", "--folder", "--reserved", "--prompt",
                       "--caption", "--info", "--no-crc", "--crc-after-headers", "--stub",
                       "--built-marker", "--entry-point", "--end-record-offset",
                       "--header-block", "--codepage", "--help"):
            self.assertIn(option, result.stdout)


class RefusalTest(Fixture):
    def stub_variant(self, name, change):
        with open(STUB, "rb") as f:
            data = bytearray(f.read())
        change(data)
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_refusals(self):
        not_zip = self.path("notzip.zip")
        with open(not_zip, "wb") as f:
            f.write(b"just some text, certainly no archive" * 10)
        text_stub = self.path("text.exe")
        with open(text_stub, "wb") as f:
            f.write(b"MZ not really a program")
        # One byte more than a finished file carries, as a sparse file:
        # refused before it is read.
        too_large = self.path("large.zip")
        with open(too_large, "wb") as f:
            f.truncate(LARGEST_ARCHIVE + 1)

        def drop_marker(d):
            at = bytes(d).index(MARKER)
            d[at] = ord("X")

        def fill_after_table(d):
            pe = pe_info(bytes(d))
            at = pe["section_table"] + 40 * len(pe["sections"])
            d[at:at + 40] = b"\x01" * 40

        def pe32_plus(d):
            nt = struct.unpack_from("<I", d, 0x3C)[0]
            d[nt + 24:nt + 26] = struct.pack("<H", 0x20B)

        no_marker = self.stub_variant("nomarker.exe", drop_marker)
        no_room = self.stub_variant("noroom.exe", fill_after_table)
        not_pe32 = self.stub_variant("pe32plus.exe", pe32_plus)
        finished, _ = self.build("--info", "x")
        shutil.move(finished, self.path("finished.exe"))

        cases = [
            ("missing input", [self.path("nothing-here")], "no such input"),
            ("not a ZIP", [not_zip], "not a ZIP"),
            ("archive too large", [too_large],
             "large.zip: the archive is %d bytes; a finished file carries at most %d bytes"
             % (LARGEST_ARCHIVE + 1, LARGEST_ARCHIVE)),
            ("missing stub", ["--stub", self.path("none.exe"), self.folder], "cannot read"),
            ("text stub", ["--stub", text_stub, self.folder], "not a PE32"),
            ("PE32+ stub", ["--stub", not_pe32, self.folder], "not a PE32"),
            ("no marker", ["--stub", no_marker, self.folder], "no configuration block"),
            ("no room", ["--stub", no_room, self.folder], "no room"),
            ("finished stub", ["--stub", self.path("finished.exe"), self.folder],
             "already a finished file"),
            ("long folder", ["--folder", "f" * 261, self.folder], "more than 260"),
            ("long caption", ["--caption", "c" * 65, self.folder], "more than 64"),
            ("long reserved", ["--reserved", "r" * 104, self.folder], "more than 103"),
            ("long prompt", ["--prompt", "p" * 514, self.folder], "more than 513"),
            ("long info", ["--info", "i" * 512, self.folder], "more than 511"),
            ("block too long", ["--folder", "f" * 260, "--prompt", "p" * 513,
                                "--info", "i" * 511, self.folder], "more than 1256"),
            ("unknown option", ["--frobnicate", self.folder], "unknown option"),
            ("bad number", ["--flags", "xyz", self.folder], "not a 32-bit number"),
            ("missing operand", [], "expected OUTPUT"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                out = self.path("refused.exe")
                # OUTPUT goes in front of INPUT, the last word of a case.
                argv = [*args[:-1], out, *args[-1:]]
                result = self.mksfx(*argv)
                self.assertNotEqual(result.returncode, 0)
                lines = result.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("mksfx: "), lines[0])
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(out))
                self.assertEqual([n for n in os.listdir(self.dir) if "mksfx-" in n], [])

    def test_refusal_leaves_an_existing_output_unchanged(self):
        out = self.path("keep.exe")
        with open(out, "wb") as f:
            f.write(b"old")
        result = self.mksfx("--folder", "f" * 300, out, self.folder)
        self.assertNotEqual(result.returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old")


# ---- ZIP inputs as the extractor reads them ---------------------------------

FLAG_DESCRIPTOR = 0x8
FLAG_UTF8_NAME = 0x800


def walk_as_extractor(data, start):
    """The entries of the archive at START of a finished file, read as the
    extractor reads them: record by record, each entry's method, CRC and
    sizes from its local header alone, a data descriptor skipped as 16
    bytes. {name bytes: (content, flags)}; AssertionError where the walk
    would stop."""
    entries, at = {}, start
    while True:
        signature = data[at:at + 4]
        if signature == b"PK\x03\x04":
            (flags, method, crc, csize, usize,
             nlen, xlen) = struct.unpack_from("<2xHH4xIIIHH", data, at + 4)
            name = data[at + 30:at + 30 + nlen]
            at += 30 + nlen + xlen
            packed = data[at:at + csize]
            assert method in (0, 8), (name, method)
            content = packed if method == 0 else zlib.decompress(packed, -15)
            assert (len(content), zlib.crc32(content)) == (usize, crc), name
            entries[name] = (content, flags)
            at += csize + (16 if flags & FLAG_DESCRIPTOR else 0)
        elif signature == b"PK\x01\x02":
            nlen, xlen, clen = struct.unpack_from("<HHH", data, at + 28)
            at += 46 + nlen + xlen + clen
        elif signature == b"PK\x05\x06":
            return entries
        else:
            raise AssertionError("no record at %d: %r" % (at, signature))


def unsigned_descriptors(archive):
    """ARCHIVE (every entry with a signed descriptor) with each descriptor's
    signature dropped, as the ZIP format allows, and the offsets moved."""
    out, offsets = bytearray(), {}
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        infos = sorted(z.infolist(), key=lambda i: i.header_offset)
        central = archive.index(b"PK\x01\x02")
        for info in infos:
            offsets[info.header_offset] = len(out)
            nlen, xlen = struct.unpack_from("<HH", archive, info.header_offset + 26)
            data_end = info.header_offset + 30 + nlen + xlen + info.compress_size
            assert archive[data_end:data_end + 4] == b"PK\x07\x08"
            out += archive[info.header_offset:data_end] + archive[data_end + 4:data_end + 16]
    central_at = len(out)
    tail = bytearray(archive[central:])
    at = 0
    while tail[at:at + 4] == b"PK\x01\x02":
        old, = struct.unpack_from("<I", tail, at + 42)
        struct.pack_into("<I", tail, at + 42, offsets[old])
        nlen, xlen, clen = struct.unpack_from("<HHH", tail, at + 28)
        at += 46 + nlen + xlen + clen
    struct.pack_into("<I", tail, at + 16, central_at)
    return bytes(out + tail)


STREAMED_CONTENTS = {
    "a.txt": b"hello\r\n",
    "sub/numbers.txt": "".join(f"{i}\n" for i in range(3000)).encode(),
    "sub/random.bin": bytes(random.Random(7).getrandbits(8) for _ in range(5000)),
}


def python_streamed(compression=zipfile.ZIP_DEFLATED):
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", compression) as z:
        for name, content in STREAMED_CONTENTS.items():
            z.writestr(name, content)
    return bytes(pipe.data)


def write_tree(top, files):
    for relative, content in files.items():
        path = os.path.join(top, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


def info_zip(tree, archive, *options, pipe=False):
    """ARCHIVE made by Info-ZIP's zip of every file under TREE; with PIPE,
    written to a pipe, where zip can't seek back to the local headers."""
    files = sorted(os.path.relpath(os.path.join(folder, name), tree)
                   for folder, dirs, names in os.walk(tree) for name in names)
    if pipe:
        streamed = subprocess.run(["zip", "-q", *options, "-", *files], cwd=tree,
                                  stdout=subprocess.PIPE, check=True).stdout
        with open(archive, "wb") as out:
            out.write(streamed)
    else:
        subprocess.run(["zip", "-q", *options, archive, *files], cwd=tree, check=True)
    return archive


class StreamedInputTest(Fixture):
    """Archives written as streams: CRC and sizes behind the data, in a data
    descriptor, and in the central directory; the local header holds zeros
    for some of them. The finished file's local headers carry the true
    values, and every descriptor keeps its flag and gets its signature."""

    def info_zip(self, name, *options, pipe=False):
        tree = self.path("tree")
        if not os.path.isdir(tree):
            write_tree(tree, STREAMED_CONTENTS)
        return info_zip(tree, self.path(name), *options, pipe=pipe)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_streamed_archives_unzip_as_the_extractor_reads_them(self):
        cases = [
            ("zip -fd", lambda: self.info_zip("fd.zip", "-fd")),
            ("zip -0 -fd", lambda: self.info_zip("fd0.zip", "-0", "-fd")),
            ("zip to a pipe", lambda: self.info_zip("pipe.zip", pipe=True)),
            ("zip -0 to a pipe", lambda: self.info_zip("pipe0.zip", "-0", pipe=True)),
            ("zipfile to a pipe", lambda: self.write("py.zip", python_streamed())),
            ("zipfile, stored, to a pipe",
             lambda: self.write("py0.zip", python_streamed(zipfile.ZIP_STORED))),
            ("descriptors without signature",
             lambda: self.write("unsigned.zip", unsigned_descriptors(python_streamed()))),
        ]
        for what, make in cases:
            with self.subTest(what):
                archive = make()
                with zipfile.ZipFile(archive) as z:  # the input as made: streamed
                    self.assertTrue(all(i.flag_bits & FLAG_DESCRIPTOR for i in z.infolist()))
                out, data = self.build(source=archive)
                entries = walk_as_extractor(data, config_block(data)["ArchiveStart"])
                self.assertEqual({n.decode(): c for n, (c, f) in entries.items()},
                                 STREAMED_CONTENTS)
                self.assertTrue(all(f & FLAG_DESCRIPTOR for c, f in entries.values()))
                self.assertEqual(data.count(b"PK\x07\x08"), len(STREAMED_CONTENTS))
                result = subprocess.run(["unzip", "-tq", out], capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


    def test_split_marker_in_front_is_dropped(self):
        # zip -s writes the split marker "PK\7\8" in front even when one
        # piece holds the whole archive; the extractor takes it for a
        # descriptor where a record should start.
        tree = self.path("tree")
        write_tree(tree, STREAMED_CONTENTS)
        archive = self.path("split.zip")
        subprocess.run(["zip", "-q", "-s", "1m", archive, *sorted(STREAMED_CONTENTS)], cwd=tree,
                       check=True)
        with open(archive, "rb") as f:
            self.assertEqual(f.read(4), b"PK\x07\x08")  # the input as made
        out, data = self.build(source=archive)
        entries = walk_as_extractor(data, config_block(data)["ArchiveStart"])
        self.assertEqual({n.decode(): c for n, (c, f) in entries.items()}, STREAMED_CONTENTS)
        result = subprocess.run(["unzip", "-tq", out], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def extra_ids(extra):
    ids, at = [], 0
    while at + 4 <= len(extra):
        block, length = struct.unpack_from("<HH", extra, at)
        ids.append(block)
        at += 4 + length
    return ids


def unicode_path(header_name, name):
    """Info-ZIP's Unicode Path extra field: NAME in UTF-8, for an entry whose
    header holds HEADER_NAME."""
    field = struct.pack("<BI", 1, zlib.crc32(header_name)) + name.encode()
    return struct.pack("<HH", 0x7075, len(field)) + field


class NameTest(Fixture):
    """Names as Windows will read them: UTF-8 names (a folder's, a ZIP
    entry's flagged so, given by a Unicode Path field, or unflagged but
    valid UTF-8 as Info-ZIP's zip writes them on Linux) in the ANSI code
    page, the flag cleared; other names carried as they are."""

    def entries(self, data):
        return walk_as_extractor(data, config_block(data)["ArchiveStart"])

    def test_utf8_names_in_the_code_page(self):
        name = "Größe.txt"
        folder = self.path("utf8")
        os.makedirs(os.path.join(folder, "Ordner ä"))
        for relative in (name, "Ordner ä/" + name):
            with open(os.path.join(folder, relative), "wb") as f:
                f.write(b"size")
        flagged = self.path("flagged.zip")
        with zipfile.ZipFile(flagged, "w") as z:
            z.writestr(name, b"size")
            z.writestr("Ordner ä/" + name, b"size")
        cyrillic = self.path("cyrillic.zip")
        with zipfile.ZipFile(cyrillic, "w") as z:
            z.writestr("Привет.txt", b"size")
        japanese = self.path("japanese.zip")
        with zipfile.ZipFile(japanese, "w") as z:
            z.writestr("日本/語.txt", b"size")
        unflagged = self.path("unflagged.zip")
        with zipfile.ZipFile(unflagged, "w") as z:
            info = zipfile.ZipInfo("x")
            z.writestr(info, b"size")
        with open(unflagged, "r+b") as f:  # a name in some 8-bit code page, unflagged
            raw = f.read().replace(b"\x01\x00\x00\x00x", b"\x01\x00\x00\x00\xe4")
            raw = raw.replace(b"\x00\x00x", b"\x00\x00\xe4")
            f.seek(0)
            f.write(raw)
        info_zip_names = info_zip(self.tree("info-zip", {"café.txt": b"x", name: b"x"}),
                                  self.path("info-zip.zip"))
        with zipfile.ZipFile(info_zip_names) as z:  # raw UTF-8, nothing says so
            self.assertEqual([(i.flag_bits & FLAG_UTF8_NAME, 0x7075 in extra_ids(i.extra))
                              for i in z.infolist()], [(0, False), (0, False)])
        dos_name = "café.txt".encode("cp437")
        unicode_paths = self.write_file("unicode-path.zip", build_zip([
            Entry(dos_name, b"x", extra=unicode_path(dos_name, "café.txt")),
            # Renamed by a tool that left the field as it was: the header holds.
            Entry(dos_name[:-4] + b".bak", b"x", extra=unicode_path(dos_name, "x.txt")),
        ]))
        cases = [
            ("folder", folder, [], {name.encode("cp1252"), "Ordner ä/".encode("cp1252"),
                                    ("Ordner ä/" + name).encode("cp1252")}),
            ("flagged ZIP", flagged, [], {name.encode("cp1252"),
                                          ("Ordner ä/" + name).encode("cp1252")}),
            ("code page 1251", cyrillic, ["--codepage", "1251"],
             {"Привет.txt".encode("cp1251")}),
            ("code page 932", japanese, ["--codepage", "932"], {"日本/語.txt".encode("cp932")}),
            ("unflagged ZIP", unflagged, [], {b"\xe4"}),
            ("Info-ZIP's zip", info_zip_names, [],
             {b"caf\xe9.txt", name.encode("cp1252")}),
            ("Unicode Path field", unicode_paths, [], {b"caf\xe9.txt", b"caf\x82.bak"}),
        ]
        for what, source, options, names in cases:
            with self.subTest(what):
                out, data = self.build(*options, source=source)
                entries = self.entries(data)
                self.assertEqual(set(entries), names)
                self.assertFalse(any(f & FLAG_UTF8_NAME for c, f in entries.values()))
                with zipfile.ZipFile(out) as z:
                    self.assertFalse(any(i.flag_bits & FLAG_UTF8_NAME for i in z.infolist()))
                    self.assertIsNone(z.testzip())


class EntryRefusalTest(Fixture):
    """What the extractor can't read, refused at build time: exactly one
    line naming the archive, the entry and the reason; no output."""

    def zip_with(self, name, entries, **options):
        path = self.path(name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for entry, content in entries:
                with z.open(entry, "w", **options) as f:
                    f.write(content)
        return path

    def seven_zip(self, name, *options):
        path = self.path(name)
        subprocess.run(["7z", "a", "-tzip", *options, path, "numbers.txt"], cwd=self.folder,
                       check=True, capture_output=True)
        return path

    def patched(self, name, change):
        source = self.zip_with(name, [("a.txt", b"alpha " * 50)])
        with open(source, "rb") as f:
            data = bytearray(f.read())
        change(data, data.index(b"PK\x01\x02"))
        with open(source, "wb") as f:
            f.write(data)
        return source

    def test_refused_entries(self):
        with open(os.path.join(self.folder, "numbers.txt"), "wb") as f:
            f.write(self.files["sub/numbers.txt"])

        def strong_encryption(data, central):
            data[6] |= 0x41
            data[central + 8] |= 0x41

        def local_method(data, central):
            data[8] = 0

        long_folder = self.path("long")
        os.makedirs(long_folder)
        with open(os.path.join(long_folder, "f" * 201), "wb") as f:
            f.write(b"x")
        foreign_folder = self.path("foreign")
        os.makedirs(foreign_folder)
        with open(os.path.join(foreign_folder, "Привет.txt"), "wb") as f:
            f.write(b"x")
        # Names the extractor stops at, from a folder: Linux allows them.
        device_folder = self.path("devices")
        os.makedirs(os.path.join(device_folder, "sub"))
        with open(os.path.join(device_folder, "sub", "aux.txt"), "wb") as f:
            f.write(b"x")
        colon_folder = self.path("colon")
        os.makedirs(colon_folder)
        with open(os.path.join(colon_folder, "a.txt:hidden"), "wb") as f:
            f.write(b"x")
        unsafe = ("mksfx: {}: entry \"%s\" could lead outside the unzip folder, and the "
                  "extractor stops at it: %s")
        colon = "its name holds a colon, which Windows takes for a drive, a device or a data stream"
        # Names with bytes that would break the line: shown escaped.
        control_folder = self.path("control")
        os.makedirs(control_folder)
        with open(os.path.join(control_folder, "two\nlines.txt"), "wb") as f:
            f.write(b"x")
        def raw(name, entry):
            return self.write_file(name, build_zip([Entry(entry, b"x")]))
        nul = "mksfx: {}: entry \"%s\" has a name that holds a NUL byte, at which the extractor " \
              "would end it"
        control = "mksfx: {}: entry \"%s\" has a name that holds a control character, which " \
                  "Windows does not allow in a file name"
        streamed_stdin = self.path("stdin.zip")
        with open(streamed_stdin, "wb") as out:
            subprocess.run("printf data | zip -q - - | cat", shell=True, stdout=out, check=True)
        line = ("mksfx: {}: entry \"{}\" is stored with method {}; the extractor reads only "
                "stored and deflated entries")
        zip64 = ("mksfx: {}: entry \"{}\" has ZIP64 sizes or offsets; the extractor reads only "
                 "32-bit ZIP archives")
        cases = [
            ("zipfile force_zip64", self.zip_with("z64.zip", [("a.txt", b"x")], force_zip64=True),
             zip64.format("{}", "a.txt")),
            ("zip from stdin", streamed_stdin, zip64.format("{}", "-")),
            ("BZip2", self.seven_zip("bzip2.zip", "-mm=BZip2"),
             line.format("{}", "numbers.txt", "12 (BZip2)")),
            ("Deflate64", self.seven_zip("deflate64.zip", "-mm=Deflate64"),
             line.format("{}", "numbers.txt", "9 (Deflate64)")),
            ("LZMA", self.seven_zip("lzma.zip", "-mm=LZMA"),
             line.format("{}", "numbers.txt", "14 (LZMA)")),
            ("AES", self.seven_zip("aes.zip", "-pSecret", "-mem=AES256"),
             "mksfx: {}: entry \"numbers.txt\" is encrypted with AES (method 99); the "
             "extractor decrypts only the traditional ZIP encryption"),
            ("strong encryption", self.patched("strong.zip", strong_encryption),
             "mksfx: {}: entry \"a.txt\" uses strong encryption (flag 0x40); the extractor "
             "decrypts only the traditional ZIP encryption"),
            ("201-byte name", self.zip_with("long.zip", [("n" * 201, b"x")]),
             "mksfx: {}: entry \"%s\" has a name of 201 bytes; the extractor takes names of "
             "at most 200" % ("n" * 201)),
            ("201-byte name in a folder", long_folder,
             "mksfx: {}: entry \"%s\" has a name of 201 bytes; the extractor takes names of "
             "at most 200" % ("f" * 201)),
            ("local header disagrees", self.patched("method.zip", local_method),
             "mksfx: {}: entry \"a.txt\": its local header and the central directory differ "
             "on its method"),
            ("name outside code page 1252", self.zip_with("ru.zip", [("Привет.txt", b"x")]),
             "mksfx: {}: entry \"Привет.txt\" has a name that code page 1252 cannot hold"),
            ("parent", self.zip_with("up.zip", [("a/../../x.txt", b"x")]),
             unsafe % ("a/../../x.txt", "its component \"..\" climbs to the parent folder")),
            ("device", self.zip_with("con.zip", [("sub/CON.txt", b"x")]),
             unsafe % ("sub/CON.txt", "its component \"CON.txt\" names a device to Windows")),
            ("device with a colon", self.zip_with("com.zip", [("COM1:", b"x")]),
             unsafe % ("COM1:", colon)),
            ("network path", self.zip_with("unc.zip", [("//server/share/x.txt", b"x")]),
             unsafe % ("//server/share/x.txt", "its name is rooted or a network path")),
            ("device in a folder", device_folder,
             unsafe % ("sub/aux.txt", "its component \"aux.txt\" names a device to Windows")),
            ("data stream in a folder", colon_folder, unsafe % ("a.txt:hidden", colon)),
            ("folder name outside code page 1252", foreign_folder,
             "mksfx: {}: entry \"Привет.txt\" has a name that code page 1252 cannot hold"),
            ("name of NUL bytes", raw("nul.zip", b"\0\0\0"), nul % "\\x00\\x00\\x00"),
            ("NUL inside a name", raw("nul2.zip", b"a.txt\0.exe"), nul % "a.txt\\x00.exe"),
            ("empty name", raw("empty.zip", b""),
             "mksfx: {}: entry \"\" has an empty name, which the extractor stops at"),
            ("line feed", raw("lf.zip", b"two\nlines.txt"), control % "two\\x0Alines.txt"),
            ("line feed in a folder", control_folder, control % "two\\x0Alines.txt"),
            ("tab outside code page 1252", self.zip_with("tab.zip", [("Привет\t.txt", b"x")]),
             "mksfx: {}: entry \"Привет\\x09.txt\" has a name that code page 1252 cannot "
             "hold"),
        ]
        for what, source, expected in cases:
            with self.subTest(what):
                out = self.path("refused.exe")
                result = self.mksfx(out, source)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr, expected.format(source) + "\n")
                self.assertFalse(os.path.exists(out))

    def test_longest_name_and_code_page_limits(self):
        folder = self.path("longest")
        os.makedirs(folder)
        with open(os.path.join(folder, "f" * 200), "wb") as f:
            f.write(b"x")
        self.build(source=folder)
        # In code page 932, SO is the bytes 83 5C: its second byte is a '\\'.
        so = self.path("so")
        os.makedirs(so)
        with open(os.path.join(so, "ソ.txt"), "wb") as f:
            f.write(b"x")
        cases = [
            (["--codepage", "99999", folder],
             "mksfx: --codepage: code page 99999 is not known here"),
            (["--codepage", "932", so],
             "mksfx: %s: entry \"ソ.txt\" has a name that code page 932 writes with the byte "
             "of '\\' or '/' inside a character, which the extractor takes for a folder "
             "separator" % so),
        ]
        for args, line in cases:
            with self.subTest(args[-2]):
                out = self.path("x.exe")
                result = self.mksfx(*args[:-1], out, args[-1])
                self.assertEqual((result.returncode, result.stderr), (1, line + "\n"))
                self.assertFalse(os.path.exists(out))


class ExtractorImageTest(unittest.TestCase):
    """The extractor as built: no complete record signature anywhere (a ZIP
    tool scanning the finished file must not take the program for an
    archive), its block marker only once: the block's own, and a PE checksum
    that holds."""

    def test_image(self):
        with open(STUB, "rb") as f:
            data = f.read()
        for signature in (b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK00", b"PK\x07\x08"):
            self.assertNotIn(signature, data)
        self.assertEqual(data.count(MARKER), 1)
        block = config_block(data)
        self.assertEqual(block["BuiltMarker"], 0)
        # Priming wrote into the block: the checksum is the file's as it is.
        checksum_at = pe_check.nt_headers(data) + pe_check.NT_CHECKSUM
        self.assertEqual(struct.unpack_from("<I", data, checksum_at)[0],
                         pe_check.pe_checksum(data))
        self.assertEqual(block["StubCrc"], 0)
        # The build primes the file with its own entry point, so that it
        # passes the entry-point check and reports itself as unfinished.
        self.assertEqual(block["ExpectedEntryPoint"], pe_info(data)["entry"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
