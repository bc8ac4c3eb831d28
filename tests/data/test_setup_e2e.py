"""Set-up of finished files as a user meets it: files made by build/mksfx,
some with a byte changed afterwards, started under Wine. A file whose set-up
passes is started with "-info", so that its information text is the first
box; a file that set-up refuses shows the refusal instead. Every box of
start-up: the product's title, the exact text, its icon, no owner, one OK
button, and exit code 0 after it.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "e2e"))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402

MARKER = b"KTQ\x01sfx\x02"
INFO = "Set-up passed: this is the information text."
HEADER_CORRUPT = ("Ombrix Self-Extractor header corrupt.  Possible cause:  bad disk or file "
                  "transfer error")
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
INCOMPLETE = ("This is an incomplete self-extractor;\n"
              "please re-create the file and try again.")
PE_CHECKSUM = 88      # in the NT headers
SECTION_TABLE = 248   # behind the NT headers


def config_block(data):
    at = data.index(MARKER)
    stub_crc, archive_start, strings, end_record = struct.unpack_from("<IIII", data, at + 8)
    return dict(at=at, stub_crc=stub_crc, archive_start=archive_start, strings=strings,
                end_record=end_record)


def nt_headers(data):
    return struct.unpack_from("<I", data, 0x3C)[0]


# Where to change one byte of a finished file; None leaves it as made.
def in_pe_header(data):
    return nt_headers(data) + PE_CHECKSUM


def in_section_table(data):
    return nt_headers(data) + SECTION_TABLE + 1


def in_header_strings(data):
    return config_block(data)["strings"] + 1


def in_config_block(data):
    return config_block(data)["at"] + 30  # OptionFlags' high bytes, unused bits


# (name, mksfx options, byte to change, command tail, (box text, icon))
CASES = [
    ("as made", [], None, "-info", (INFO, "none")),
    ("no CRC: nothing is read for it", ["--no-crc"], in_pe_header, "-info", (INFO, "none")),
    ("PE header changed", [], in_pe_header, "-info", (HEADER_CORRUPT, "hand")),
    ("header string changed", [], in_header_strings, "-info", (HEADER_CORRUPT, "hand")),
    ("configuration block changed", [], in_config_block, "-info", (HEADER_CORRUPT, "hand")),
    ("CRC after headers, PE header changed", ["--crc-after-headers"], in_pe_header, "-info",
     (INFO, "none")),
    ("CRC after headers, section table changed", ["--crc-after-headers"], in_section_table,
     "-info", (HEADER_CORRUPT, "hand")),
    ("no end record where the block says", ["--end-record-offset", "1000"], None, "-info",
     (DAMAGED, "hand")),
    ("end record offset beyond the file", ["--end-record-offset", "100000000"], None, "-info",
     (DAMAGED, "hand")),
    ("wrong entry point", ["--entry-point", "1234"], None, "-info", (DAMAGED, "hand")),
    ("unfinished file", ["--built-marker", "0"], None, "", (INCOMPLETE, "hand")),
]


class SetupTest(sfxdriver.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.content = os.path.join(self.scratch, "content")
        os.makedirs(self.content)
        with open(os.path.join(self.content, "readme.txt"), "w") as f:
            f.write("hello\n" * 100)

    def make(self, name, options, change=None):
        out = os.path.join(self.scratch, name)
        sfxdriver.make_sfx(out, ["--info", INFO] + list(options) + [out, self.content])
        if change is not None:
            with open(out, "r+b") as f:
                data = bytearray(f.read())
                at = change(bytes(data))
                data[at] ^= 0x01
                f.seek(0)
                f.write(data)
        return out

    def expect_start_box(self, program, args, text, icon):
        self.driver.start(program, args=args, cwd=self.scratch)
        box = self.driver.wait_message_box(timeout=20)
        self.assertEqual(box.caption, PRODUCT_TITLE)
        self.assertEqual(box.message, text)
        self.assertEqual(box.icon, icon)
        self.assertEqual(box.buttons, ["OK"])
        self.assertEqual(box.owner_hwnd, 0, "start-up boxes have no owner")
        box.press("OK")
        self.assertEqual(self.driver.wait_exit(timeout=20), 0)

    def test_checks_of_set_up(self):
        for index, (what, options, change, args, (text, icon)) in enumerate(CASES):
            with self.subTest(what):
                program = self.make("case%d.exe" % index, options, change)
                self.expect_start_box(program, args, text, icon)

    def header_block_file(self, size):
        """A block of SIZE bytes: the information text is the last string,
        behind a first string long enough to fill the rest."""
        tail = b"\0\0\0\0" + INFO.encode() + b"\0"  # ends the first, three empty
        block = b"d" * (size - len(tail)) + tail
        assert len(block) == size
        path = os.path.join(self.scratch, "block%d.bin" % size)
        with open(path, "wb") as f:
            f.write(block)
        return path

    def test_header_block_of_1256_bytes_is_read_and_1257_refused(self):
        program = self.make("longest.exe", ["--header-block", self.header_block_file(1256)])
        self.expect_start_box(program, "-info", INFO, "none")
        program = self.make("toolong.exe", ["--header-block", self.header_block_file(1257)])
        self.expect_start_box(program, "-info", HEADER_CORRUPT, "hand")

    def test_long_texts_are_cut(self):
        # An information text of 600 characters shows its first 511.
        info = "".join(chr(ord("a") + i % 26) for i in range(600))
        block = b"\0\0\0\0" + info.encode() + b"\0"
        path = os.path.join(self.scratch, "longinfo.bin")
        with open(path, "wb") as f:
            f.write(block)
        program = self.make("longinfo.exe", ["--header-block", path])
        self.expect_start_box(program, "-info", info[:511], "none")

    def test_long_first_string_is_cut_to_260(self):
        folder = "C:\\" + "x" * 297
        block = folder.encode() + b"\0\0\0\0\0"
        path = os.path.join(self.scratch, "longfolder.bin")
        with open(path, "wb") as f:
            f.write(block)
        program = self.make("longfolder.exe", ["--header-block", path])
        self.driver.start(program, cwd=self.scratch)
        dialog = self.driver.wait_window(PRODUCT_TITLE + " - ", substring=True, timeout=15)
        field = dialog.control(id=106)
        self.assertEqual(field.text(), folder[:260])
        dialog.close()
        self.assertEqual(self.driver.wait_exit(timeout=20), 0)


PROMPT = "Install the sample files?"
CAPTION_AND_NO_BIT = b"\0\0" + PROMPT.encode() + b"\0Acme Setup\0\0"

# The start-up prompt: (name, mksfx options, caption, buttons, how it is
# answered, whether the main dialog follows). A one-button prompt never ends
# the program; No and Cancel end it with nothing more shown.
PROMPT_CASES = [
    ("one button, OK", ["--prompt", PROMPT], PRODUCT_TITLE, ["OK"], "OK", True),
    ("one button, Esc", ["--prompt", PROMPT], PRODUCT_TITLE, ["OK"], "{ESC}", True),
    ("yes and no, Yes", ["--prompt", PROMPT, "--prompt-buttons", "yesno"], PRODUCT_TITLE,
     ["&Yes", "&No"], "&Yes", True),
    ("yes and no, No", ["--prompt", PROMPT, "--prompt-buttons", "yesno"], PRODUCT_TITLE,
     ["&Yes", "&No"], "&No", False),
    ("OK and Cancel, OK", ["--prompt", PROMPT, "--prompt-buttons", "okcancel"], PRODUCT_TITLE,
     ["OK", "Cancel"], "OK", True),
    ("OK and Cancel, Esc", ["--prompt", PROMPT, "--prompt-buttons", "okcancel"], PRODUCT_TITLE,
     ["OK", "Cancel"], "{ESC}", False),
    ("custom caption", ["--prompt", PROMPT, "--caption", "Acme Setup"], "Acme Setup", ["OK"],
     "OK", True),
    ("caption without its bit", ["--header-block", CAPTION_AND_NO_BIT], PRODUCT_TITLE, ["OK"],
     "OK", True),
]


class StartupPromptTest(sfxdriver.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.content = os.path.join(self.scratch, "content")
        os.makedirs(self.content)
        with open(os.path.join(self.content, "readme.txt"), "w") as f:
            f.write("hello\n")

    def make(self, name, options):
        options = list(options)
        if "--header-block" in options:
            at = options.index("--header-block") + 1
            path = os.path.join(self.scratch, name + ".block")
            with open(path, "wb") as f:
                f.write(options[at])
            options[at] = path
        out = os.path.join(self.scratch, name)
        sfxdriver.make_sfx(out, options + [out, self.content])
        return out

    def test_prompt(self):
        for index, (what, options, caption, buttons, answer, goes_on) in enumerate(PROMPT_CASES):
            with self.subTest(what):
                name = "prompt%d.exe" % index
                program = self.make(name, options)
                self.driver.start(program, cwd=self.scratch)
                box = self.driver.wait_message_box(timeout=20)
                self.assertEqual(box.caption, caption)
                self.assertEqual(box.message, PROMPT)
                self.assertEqual(box.icon, "none")
                self.assertEqual(box.buttons, buttons)
                self.assertEqual(box.owner_hwnd, 0, "the prompt has no owner")
                if answer.startswith("{"):
                    box.keys(answer)
                else:
                    box.press(answer)
                if goes_on:
                    dialog = self.driver.wait_window(PRODUCT_TITLE + " - " + name, timeout=20)
                    dialog.close()
                self.assertEqual(self.driver.wait_exit(timeout=20), 0)


class DriveRootTest(sfxdriver.SessionTestCase):
    """A program in the root folder of a drive, started from a folder below
    it: "." means the root, not the folder it was started from."""

    def test_program_in_a_drive_root_works_in_the_root(self):
        root = os.path.join(self.scratch, "root")
        content = os.path.join(self.scratch, "content")
        os.makedirs(os.path.join(root, "sub"))
        os.makedirs(content)
        with open(os.path.join(content, "readme.txt"), "w") as f:
            f.write("hello\n")
        sfxdriver.make_sfx(os.path.join(root, "setup.exe"),
                           ["--folder", ".", os.path.join(root, "setup.exe"), content])
        sfxdriver.map_drive("R", root, removable=False)
        self.addCleanup(sfxdriver.unmap_drive, "R", False)
        self.driver.start("R:\\setup.exe", cwd="R:\\sub")
        dialog = self.driver.wait_window(PRODUCT_TITLE + " - setup.exe", timeout=20)
        self.assertEqual(dialog.control(id=106).text(), "R:\\")
        dialog.close()
        self.assertEqual(self.driver.wait_exit(timeout=20), 0)


if __name__ == "__main__":
    sfxdriver.main()
