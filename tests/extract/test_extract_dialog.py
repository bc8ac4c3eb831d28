"""The extraction run inside the real program, driven as a user would: the
main dialog's Unzip button, the overwrite question, a fatal message, and
automatic mode. Finished files are made by mksfx from archives built here.

Run inside tests/harness/wine-run (WINEPREFIX and DISPLAY set).
"""

import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE, wine_path  # noqa: E402

CTL_FOLDER = 106
CTL_UNZIP = 1


def build_zip(files, bad_crc=()):
    """A deflated ZIP archive of (name, bytes) pairs; the names in
    `bad_crc` get a wrong CRC-32."""
    out = bytearray()
    central = bytearray()
    for name, content in files:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = packer.compress(content) + packer.flush()
        crc = 0x0BADC0DE if name in bad_crc else zlib.crc32(content)
        raw = name.encode("cp1252")
        fields = (20, 0, 8, 0x6000, 0x5A21, crc, len(data), len(content), len(raw))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, *fields, 0, 0, 0, 0, 0,
                               len(out)) + raw
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields, 0) + raw + data
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(files), len(files), len(central),
                       start, 0)
    return bytes(out)


class DialogRunTest(sfxdriver.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.scratch, "out")

    def finished(self, files, *options, bad_crc=()):
        archive = os.path.join(self.scratch, "input.zip")
        with open(archive, "wb") as f:
            f.write(build_zip(files, bad_crc))
        finished = os.path.join(self.scratch, "finished.exe")
        sfxdriver.make_sfx(finished, [*options, finished, archive])
        return finished

    def read(self, name):
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def test_unzip_button_reports_the_count(self):
        files = [("a.txt", b"alpha" * 1000), ("sub/b.bin", os.urandom(300000))]
        d = self.driver
        d.start(self.finished(files))
        dialog = d.wait_window(PRODUCT_TITLE + " - finished.exe")
        dialog.set_text(wine_path(self.out), id=CTL_FOLDER)
        dialog.press(id=CTL_UNZIP)
        box = d.wait_message_box(timeout=60)
        self.assertEqual(box.message, "2 file(s) unzipped successfully")
        box.press("OK")
        for name, content in files:
            self.assertEqual(self.read(name), content)
        dialog.close()
        self.assertEqual(d.wait_exit(), 0)

    def test_overwrite_question_yes_no_cancel_in_automatic_mode(self):
        names = ["a.txt", "b.txt", "c.txt"]
        finished = self.finished([(n, b"new " + n.encode()) for n in names], "--auto",
                                 "--folder", wine_path(self.out))
        os.makedirs(self.out)
        for n in names:
            with open(os.path.join(self.out, n), "wb") as f:
                f.write(b"old")
        d = self.driver
        d.start(finished)
        for n, answer in zip(names, ("Yes", "No", "Cancel")):
            box = d.wait_message_box(timeout=30)
            self.assertEqual(box.caption, PRODUCT_TITLE)
            self.assertEqual(box.message, "File %s already exists.  Overwrite file?"
                             % wine_path(os.path.join(self.out, n)))
            self.assertEqual(box.icon, "none")
            box.press(answer)
        # A cancelled run ends the dialog, and with it the program.
        self.assertEqual(d.wait_exit(timeout=30), 0)
        self.assertEqual([self.read(n) for n in names], [b"new a.txt", b"old", b"old"])

    def test_names_with_a_colon_create_nothing(self):
        # Devices with a colon, device names that Windows finds behind a dot
        # or a colon, and a data stream: each ends the run with the entry
        # named, and nothing of the entry is made anywhere.
        names = ["NUL:", "nul:", "AUX:", "COM1:", "COM1 :", "NUL:.txt", "sub/aux:.txt",
                 "lpt9:.log", "good.txt:hidden", "CON::", "CONIN$:", "NUL:."]
        for name in names:
            with self.subTest(name=name):
                shutil.rmtree(self.out, ignore_errors=True)
                finished = self.finished([("ok.txt", b"ok"), (name, b"bad")], "--auto",
                                         "--overwrite", "--folder", wine_path(self.out),
                                         "--archive-as-is")
                d = self.driver
                d.start(finished, cwd=self.scratch)
                box = d.wait_message_box(timeout=30)
                self.assertEqual((box.caption, box.icon), (PRODUCT_TITLE, "hand"))
                self.assertEqual(box.message, "Zip contains a file name that leads outside "
                                 "the unzip folder: %s\nUnzip operation cancelled." % name)
                box.press("OK")
                self.assertEqual(d.wait_exit(timeout=30), 0)
                self.assertEqual(os.listdir(self.out), ["ok.txt"])
                self.assertEqual(sorted(os.listdir(self.scratch)),
                                 ["finished.exe", "input.zip", "out"])

    def test_bad_crc_in_automatic_mode(self):
        content = b"checked " * 5000
        finished = self.finished([("ok.txt", b"ok"), ("c.txt", content)], "--auto",
                                 "--folder", wine_path(self.out), bad_crc=("c.txt",))
        d = self.driver
        d.start(finished)
        box = d.wait_message_box(timeout=30)
        self.assertEqual(box.message, "ZIP damaged: file %s: Bad CRC %08x (should be 0badc0de)."
                         "  Possible cause: file transfer error."
                         % (wine_path(os.path.join(self.out, "c.txt")), zlib.crc32(content)))
        self.assertEqual(box.icon, "hand")
        box.press("OK")
        self.assertEqual(d.wait_exit(timeout=30), 0)
        self.assertEqual(self.read("c.txt"), content)
        self.assertEqual(self.read("ok.txt"), b"ok")


if __name__ == "__main__":
    sfxdriver.main()
