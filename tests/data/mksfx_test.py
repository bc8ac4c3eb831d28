#!/usr/bin/env python3
"""mksfx: finished files read back field by field, opened by ZIP tools, and
every refusal (one line, nonzero exit, no output)."""
import os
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
                       "--header-block", "--help"):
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
