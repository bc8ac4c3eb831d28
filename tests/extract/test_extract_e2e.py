"""End-to-end tests of the extraction run: finished files made by mksfx,
unzipped under Wine by extract_runner.exe (one RunExtraction over the
finished file, message boxes answered in turn), checked on disk.

Run inside tests/harness/wine-run (WINEPREFIX and DISPLAY set).
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

SOURCE = os.environ.get("OMBRIX_SOURCE",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.environ.get("OMBRIX_BUILD", os.path.join(SOURCE, "build"))
WIN_BUILD = os.environ.get("OMBRIX_WIN_BUILD", os.path.join(BUILD, "win"))
RUNNER = os.path.join(WIN_BUILD, "extract_runner.exe")
MKSFX = os.path.join(BUILD, "mksfx")
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import pe_check  # noqa: E402
from pipe import Pipe  # noqa: E402
from zip_bytes import Entry, build_zip  # noqa: E402

BAD_HEADER = "Invalid ZIP header.  Possible cause: file transfer error."
NAME_TOO_LONG = ("Zip contains filenames longer than are allowed by\\nWindows. "
                 "Ombrix Self-Extractor cannot process this\\nZip file.")


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def setUpModule():
    # No window manager on the test display: unmanaged windows spare the two
    # seconds that Wine waits for one whenever a message box closes.
    subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
                    "/d", "N", "/f"], capture_output=True, timeout=60)


class Run:
    """What one extraction run printed."""

    def __init__(self, output):
        self.boxes = []
        self.result = None
        self.files = None
        for line in output.splitlines():
            if line.startswith("box: "):
                self.boxes.append(line[5:])
            elif line.startswith("result "):
                self.result = int(line.split()[1])
            elif line.startswith("files "):
                self.files = int(line.split()[1])


class ExtractE2E(unittest.TestCase):

    def setUp(self):
        base = os.environ.get("OMBRIX_SESSION") or tempfile.gettempdir()
        self.root = tempfile.mkdtemp(prefix="extract-", dir=base)
        self.out = os.path.join(self.root, "out")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- helpers -----------------------------------------------------------

    def read(self, name):
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def make_sfx(self, source, *options, name="finished.exe"):
        finished = os.path.join(self.root, name)
        done = subprocess.run([MKSFX, *options, finished, source], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        pe_check.check_build(finished, options)
        return finished

    def sfx_from_zip(self, archive_bytes, *options):
        """A finished file of the archive ARCHIVE_BYTES. An archive that the
        builder would refuse, for a test of how the walk meets it, needs
        the option --archive-as-is."""
        path = os.path.join(self.root, "input.zip")
        with open(path, "wb") as f:
            f.write(archive_bytes)
        return self.make_sfx(path, *options)

    def run_extraction(self, finished, folder=None, *options):
        folder = wine_path(self.out) if folder is None else folder
        done = subprocess.run(["wine", RUNNER, wine_path(finished), folder, *options],
                              capture_output=True, timeout=200)
        output = done.stdout.decode("cp1252", errors="replace")
        self.assertEqual(done.returncode, 0, output + done.stderr.decode(errors="replace"))
        return Run(output)

    def assert_tree_equal(self, source, target, names_as_windows=True):
        """Every file and folder of `source` is in `target` with the same
        bytes and, to the 2 seconds of a DOS time, the same time; nothing else
        is there. Source names are UTF-8, the builder writes them in code
        page 1252, and Wine writes them back in UTF-8."""
        def listing(top, decode):
            found = {}
            for folder, dirs, files in os.walk(os.fsencode(top)):
                for name in dirs + files:
                    full = os.path.join(folder, name)
                    rel = os.path.relpath(full, os.fsencode(top))
                    found[decode(rel)] = full
            return found
        src = listing(source, lambda b: b.decode("utf-8"))
        dst = listing(target, lambda b: b.decode("utf-8"))
        self.assertEqual(sorted(src), sorted(dst))
        for rel, path in src.items():
            if os.path.isdir(path):
                self.assertTrue(os.path.isdir(dst[rel]), rel)
                continue
            with open(path, "rb") as a, open(dst[rel], "rb") as b:
                self.assertTrue(a.read() == b.read(), rel)
            # A DOS time holds even seconds; archivers round an odd one down
            # (mksfx, zipfile) or up (Info-ZIP).
            got = int(os.stat(dst[rel]).st_mtime)
            self.assertEqual(got % 2, 0, rel)
            self.assertLessEqual(abs(got - int(os.stat(path).st_mtime)), 1, rel)

    def make_tree(self, high_bytes=True):
        top = os.path.join(self.root, "tree")
        rng = random.Random(7)
        files = {
            b"empty.txt": b"",
            b"one.bin": b"\x7f",
            b"two k.bin": bytes(rng.getrandbits(8) for _ in range(2048)),
            b"two k plus.bin": bytes(rng.getrandbits(8) for _ in range(2049)),
            b"sub/dir/64k.bin": bytes(rng.getrandbits(8) for _ in range(65536)),
            b"sub/big text.txt": b"".join(b"line of text %d\n" % i for i in range(250000)),
            b"sub/random 3mb.bin": os.urandom(3 * 1024 * 1024),
            b"with blanks/a b c.txt": b"blanks",
        }
        if high_bytes:
            files["café crème/naïve üß.txt".encode()] = b"high bytes"
        folders = [b"empty folder", b"sub/empty inner"]
        stamp = time.mktime((2021, 6, 15, 10, 20, 31, 0, 0, -1))
        for i, (name, content) in enumerate(sorted(files.items())):
            path = os.path.join(os.fsencode(top), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
            os.utime(path, (stamp + i * 3601, stamp + i * 3601))
        for name in folders:
            os.makedirs(os.path.join(os.fsencode(top), name), exist_ok=True)
        return top

    # ---- finished files from folders and other archivers -------------------

    def test_folder_tree_round_trip(self):
        tree = self.make_tree()
        run = self.run_extraction(self.make_sfx(tree))
        self.assertEqual(run.boxes, [])
        self.assertEqual(run.result, 0)
        self.assertEqual(run.files, 9)
        self.assert_tree_equal(tree, self.out)

    def test_finished_file_unzips_itself_in_automatic_mode(self):
        # The real program: start-up, set-up, the main dialog's Unzip command
        # posted by automatic mode, the run, and the dialog closing after it.
        tree = self.make_tree()
        finished = self.make_sfx(tree, "--auto", "--folder", wine_path(self.out))
        done = subprocess.run(["wine", finished], capture_output=True, timeout=200)
        self.assertEqual(done.returncode, 0)
        self.assert_tree_equal(tree, self.out)

    def zip_with(self, tool, tree):
        archive = os.path.join(self.root, "made.zip")
        if tool == "zip":
            cmd = ["zip", "-q", "-r", "-X", archive, "."]
        else:
            cmd = ["7z", "a", "-tzip", "-bd", "-bso0", archive, "."]
        subprocess.run(cmd, cwd=tree, check=True, capture_output=True, timeout=120)
        return archive

    def test_info_zip_and_7z_archives(self):
        tree = self.make_tree(high_bytes=False)
        for tool in ("zip", "7z"):
            with self.subTest(tool=tool):
                shutil.rmtree(self.out, ignore_errors=True)
                archive = self.zip_with(tool, tree)
                run = self.run_extraction(self.make_sfx(archive))
                self.assertEqual(run.boxes, [])
                self.assertEqual(run.result, 0)
                self.assert_tree_equal(tree, self.out)
                os.remove(archive)

    def test_python_zipfile_stored_and_deflated(self):
        tree = self.make_tree(high_bytes=False)
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with self.subTest(method=method):
                shutil.rmtree(self.out, ignore_errors=True)
                archive = os.path.join(self.root, "py.zip")
                with zipfile.ZipFile(archive, "w", method) as z:
                    for folder, dirs, files in os.walk(tree):
                        for name in dirs + files:
                            full = os.path.join(folder, name)
                            z.write(full, os.path.relpath(full, tree))
                run = self.run_extraction(self.make_sfx(archive))
                self.assertEqual((run.boxes, run.result), ([], 0))
                self.assert_tree_equal(tree, self.out)

    def test_data_descriptors_behind_true_sizes(self):
        text = b"descriptor follows\n" * 500
        entries = [Entry("d1.txt", text, method=8, flags=8, descriptor=True),
                   Entry("d2.bin", os.urandom(5000), flags=8, descriptor=True),
                   Entry("after.txt", b"after")]
        run = self.run_extraction(self.sfx_from_zip(build_zip(entries)))
        self.assertEqual((run.boxes, run.result, run.files), ([], 0, 3))
        for e in entries:
            with open(os.path.join(self.out, e.name.decode()), "rb") as f:
                self.assertEqual(f.read(), e.content)

    def test_streamed_python_zipfile(self):
        # Written to a pipe, zipfile puts the CRC and sizes only behind the
        # data; the builder copies them into the local headers from the
        # central directory, so the walk, which reads the local header alone,
        # unzips every entry.
        contents = {"a.txt": b"streamed " * 100, "b.bin": os.urandom(3000),
                    "c.txt": b"stored " * 50}
        pipe = Pipe()
        with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("a.txt", contents["a.txt"])
            z.writestr("b.bin", contents["b.bin"])
            z.writestr("c.txt", contents["c.txt"], compress_type=zipfile.ZIP_STORED)
        self.assertEqual(struct.unpack_from("<H", pipe.data, 6)[0] & 8, 8)
        self.assertEqual(struct.unpack_from("<I", pipe.data, 18)[0], 0)
        run = self.run_extraction(self.sfx_from_zip(bytes(pipe.data)))
        self.assertEqual((run.boxes, run.result, run.files), ([], 0, 3))
        for name, content in contents.items():
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertEqual(f.read(), content)

    def test_info_zip_encrypted_archive(self):
        tree = self.make_tree(high_bytes=False)
        archive = os.path.join(self.root, "secret.zip")
        subprocess.run(["zip", "-q", "-r", "-X", "-P", "s3cret", archive, "."], cwd=tree,
                       check=True, capture_output=True, timeout=120)
        finished = self.make_sfx(archive)
        run = self.run_extraction(finished, None, "--password", "s3cret")
        self.assertEqual((run.boxes, run.result), ([], 0))
        self.assert_tree_equal(tree, self.out)
        for options, text in ((["--password", "wrong"], "Incorrect password specified"),
                              ([], "No password specified")):
            with self.subTest(text=text):
                run = self.run_extraction(finished, None, "--overwrite", *options)
                self.assertEqual((run.boxes, run.result), ([text], 2))

    # ---- the walk's edge cases ---------------------------------------------

    def test_folder_entry_central_headers_and_comment(self):
        entries = [Entry("docs/"), Entry("docs/a.txt", b"alpha " * 300, method=8),
                   Entry("b.txt", b"beta " * 300, method=8)]
        archive = build_zip(entries, comment=b"an archive comment")
        run = self.run_extraction(self.sfx_from_zip(archive))
        self.assertEqual((run.boxes, run.result, run.files), ([], 0, 2))
        self.assertTrue(os.path.isdir(os.path.join(self.out, "docs")))
        with open(os.path.join(self.out, "docs", "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"alpha " * 300)

    def test_missing_end_record_is_read_error_9_naming_the_program(self):
        archive = build_zip([Entry("a.txt", b"alpha")])
        finished = self.sfx_from_zip(archive, "--end-record-offset", "0")
        with open(finished, "rb") as f:
            data = f.read()
        with open(finished, "wb") as f:
            f.write(data[:data.rindex(b"PK\x05\x06")])
        run = self.run_extraction(finished)
        self.assertEqual(run.boxes, ["Error reading %s.  Possible cause: bad disk or file "
                                     "transfer error. <9>" % wine_path(finished)])
        self.assertEqual(run.result, 2)
        with open(os.path.join(self.out, "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"alpha")

    def test_span_marker_first(self):
        # Carried as it is: the builder would leave the marker out.
        archive = build_zip([Entry("a.txt", b"alpha")], lead=b"PK00")
        run = self.run_extraction(self.sfx_from_zip(archive, "--archive-as-is"))
        self.assertEqual((run.boxes, run.result, run.files), ([], 0, 1))

    def test_names_of_200_and_201_bytes(self):
        short_out = os.path.join(self.root, "o")
        self.out = short_out
        name200 = "n" * 200
        run = self.run_extraction(self.sfx_from_zip(build_zip([Entry(name200, b"x")])))
        self.assertEqual((run.boxes, run.result), ([], 0))
        self.assertTrue(os.path.isfile(os.path.join(short_out, name200)))
        run = self.run_extraction(self.sfx_from_zip(build_zip([Entry("n" * 201, b"x")]),
                                                    "--archive-as-is"))
        self.assertEqual((run.boxes, run.result), ([NAME_TOO_LONG], 2))
        # A 201-byte name in a central header alike.
        archive = build_zip([Entry("c.txt", b"c")], central_names=[b"c" * 201])
        run = self.run_extraction(self.sfx_from_zip(archive, "--archive-as-is"), None,
                                  "--overwrite")
        self.assertEqual((run.boxes, run.result), ([NAME_TOO_LONG], 2))

    def test_folder_entry_with_data_is_a_bad_header(self):
        archive = build_zip([Entry("f/", b"data!")])
        run = self.run_extraction(self.sfx_from_zip(archive, "--archive-as-is"))
        self.assertEqual((run.boxes, run.result), ([BAD_HEADER], 2))
        self.assertTrue(os.path.isdir(os.path.join(self.out, "f")))

    def test_bad_header(self):
        archive = bytearray(build_zip([Entry("a.txt", b"alpha"), Entry("b.txt", b"beta")]))
        second = archive.index(b"PK\x03\x04", 4)
        archive[second:second + 4] = b"XXXX"
        run = self.run_extraction(self.sfx_from_zip(bytes(archive), "--archive-as-is"))
        self.assertEqual((run.boxes, run.result, run.files), ([BAD_HEADER], 2, 1))

    def test_unsupported_method_leaves_an_existing_file_as_it_was(self):
        # The method is refused before the file is created: an existing file
        # stays byte for byte after Yes at the overwrite question, and with
        # the overwrite flag a name that did not exist is not created.
        os.makedirs(self.out)
        existing = os.path.join(self.out, "m.bin")
        old = os.urandom(3000)
        question = "File %s already exists.  Overwrite file?" % wine_path(existing)
        for method in (12, 9, 14):
            with self.subTest(method=method):
                with open(existing, "wb") as f:
                    f.write(old)
                finished = self.sfx_from_zip(build_zip([Entry("m.bin", b"abc", method=method)]),
                                             "--archive-as-is")
                run = self.run_extraction(finished, None, "--answers", "yes")
                self.assertEqual(run.boxes, [question, "Unsupported compression method"])
                self.assertEqual(run.result, 2)
                self.assertEqual(self.read("m.bin"), old)
                os.remove(existing)
                run = self.run_extraction(finished, None, "--overwrite")
                self.assertEqual((run.boxes, run.result), (["Unsupported compression method"], 2))
                self.assertEqual(os.listdir(self.out), [])

    def test_bad_crc_names_both_crcs_and_keeps_the_file(self):
        content = b"checked " * 1000
        archive = build_zip([Entry("c.txt", content, method=8, crc=0x0BADC0DE)])
        run = self.run_extraction(self.sfx_from_zip(archive))
        path = wine_path(os.path.join(self.out, "c.txt"))
        self.assertEqual(run.boxes, ["ZIP damaged: file %s: Bad CRC %08x (should be 0badc0de)."
                                     "  Possible cause: file transfer error."
                                     % (path, zlib.crc32(content))])
        self.assertEqual((run.result, run.files), (2, 1))
        with open(os.path.join(self.out, "c.txt"), "rb") as f:
            self.assertEqual(f.read(), content)

    def test_unsafe_names_never_leave_the_folder(self):
        cases = ["../escaped.txt", "a/../../escaped.txt", "C:/escaped.txt", "//srv/share/x.txt",
                 "..\\escaped.txt", "sub/CON", "../escaped/"]
        for name in cases:
            with self.subTest(name=name):
                archive = build_zip([Entry("ok.txt", b"ok"), Entry(name, b"bad")])
                run = self.run_extraction(self.sfx_from_zip(archive, "--archive-as-is"), None,
                                          "--overwrite")
                self.assertEqual(run.boxes, [
                    "Zip contains a file name that leads outside the unzip folder: %s\\n"
                    "Unzip operation cancelled." % name])
                self.assertEqual(run.result, 2)
                self.assertEqual(sorted(os.listdir(self.root)),
                                 ["finished.exe", "input.zip", "out"])
                self.assertEqual(os.listdir(self.out), ["ok.txt"])
        # One leading separator is dropped: such a name stays inside.
        run = self.run_extraction(self.sfx_from_zip(build_zip([Entry("/rooted/r.txt", b"r")])))
        self.assertEqual((run.boxes, run.result), ([], 0))
        self.assertTrue(os.path.isfile(os.path.join(self.out, "rooted", "r.txt")))

    # ---- folders and overwrite ---------------------------------------------

    def test_overwrite_yes_no_cancel(self):
        archive = build_zip([Entry(n, b"new " + n.encode()) for n in ("a.txt", "b.txt", "c.txt")])
        finished = self.sfx_from_zip(archive)
        os.makedirs(self.out)
        for n in ("a.txt", "b.txt", "c.txt"):
            with open(os.path.join(self.out, n), "wb") as f:
                f.write(b"old")
        run = self.run_extraction(finished, None, "--answers", "yes,no,cancel")
        question = "File %s already exists.  Overwrite file?"
        self.assertEqual(run.boxes, [question % wine_path(os.path.join(self.out, n))
                                     for n in ("a.txt", "b.txt", "c.txt")])
        self.assertEqual((run.result, run.files), (1, 1))
        self.assertEqual([self.read(n) for n in ("a.txt", "b.txt", "c.txt")],
                         [b"new a.txt", b"old", b"old"])
        run = self.run_extraction(finished, None, "--overwrite")
        self.assertEqual((run.boxes, run.result, run.files), ([], 0, 3))
        self.assertEqual(self.read("c.txt"), b"new c.txt")

    def test_nonexistent_drive(self):
        finished = self.sfx_from_zip(build_zip([Entry("a.txt", b"a")]))
        run = self.run_extraction(finished, "Q:\\nowhere")
        self.assertEqual(run.boxes, ["Drive Q is not a valid drive, unzip operation cancelled."])
        self.assertEqual(run.result, 2)

    def test_folder_that_cannot_be_made(self):
        blocker = os.path.join(self.root, "blocker")
        with open(blocker, "wb") as f:
            f.write(b"a file, not a folder")
        finished = self.sfx_from_zip(build_zip([Entry("a.txt", b"a")]))
        run = self.run_extraction(finished, wine_path(os.path.join(blocker, "out")))
        self.assertEqual(run.boxes, ['Could not create "%s" - unzip operation cancelled.'
                                     % wine_path(os.path.join(blocker, "out"))])
        self.assertEqual(run.result, 2)

    def test_output_path_of_260_accepted_261_refused(self):
        # A long folder, so that names of 150 and 151 bytes reach the limit.
        self.out = os.path.join(self.root, "o" * (260 - 150 - len(wine_path(self.root)) - 2))
        folder = wine_path(self.out)
        for length, result in ((260, 0), (261, 2)):
            name = "p" * (length - len(folder) - 1)
            self.assertLessEqual(len(name), 200)
            finished = self.sfx_from_zip(build_zip([Entry(name, b"x")]))
            run = self.run_extraction(finished)
            self.assertEqual(run.result, result, length)
            self.assertEqual(run.boxes, [] if result == 0 else [NAME_TOO_LONG])
            self.assertEqual(os.path.exists(os.path.join(self.out, name)), result == 0)

    # ---- a disk that fills up ------------------------------------------------

    def test_full_disk_ends_with_write_error(self):
        # A disk of 1 MB is a tmpfs mounted for the test, which needs root.
        # CI runs as root, and there the case must run: only a run by hand
        # as another user leaves it out.
        if os.geteuid() != 0 and not os.environ.get("CI"):
            self.skipTest("full disk not tested: mounting a small tmpfs needs root")
        mount = os.path.join(self.root, "small")
        os.makedirs(mount)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount],
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0,
                         "cannot mount a tmpfs: " + done.stderr.decode(errors="replace"))
        try:
            first = os.urandom(100000)
            big = os.urandom(3 * 1024 * 1024)
            archive = build_zip([Entry("first.bin", first), Entry("big.bin", big, method=8),
                                 Entry("last.bin", b"last")])
            finished = self.sfx_from_zip(archive)
            target = os.path.join(mount, "out")
            run = self.run_extraction(finished, wine_path(target))
            self.assertEqual(run.boxes, ["Error writing to %s.  Possible cause: disk full."
                                         % wine_path(os.path.join(target, "big.bin"))])
            self.assertEqual((run.result, run.files), (2, 1))
            with open(os.path.join(target, "first.bin"), "rb") as f:
                self.assertEqual(f.read(), first)
            self.assertFalse(os.path.exists(os.path.join(target, "last.bin")))
        finally:
            # Lazily: a process of the prefix that still holds the folder does
            # not keep the mount behind the test.
            subprocess.run(["umount", "-l", mount], capture_output=True, timeout=30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
