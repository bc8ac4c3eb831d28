#!/usr/bin/env python3
"""mksfx's encryption: finished files whose entries other ZIP tools decrypt
with the password, the encrypted bit of the configuration block, the
entries chosen by pattern, archives with data descriptors given as input,
and the refusals. The password appears nowhere in the output or in what
mksfx prints."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pe_check  # noqa: E402
from zipcrypto_check import encrypted_entries, password_fits  # noqa: E402

BUILD = os.environ.get("OMBRIX_BUILD", "build")
MKSFX = os.path.join(BUILD, "mksfx")
MARKER = b"KTQ\x01sfx\x02"
OPT_ENCRYPTED = 0x100
PASSWORD = "Sesam \u00f6ffne dich".encode("cp1252")  # a byte above 127


def option_flags(data):
    return struct.unpack_from("<I", data, data.index(MARKER) + 8 + 20)[0]


class EncryptionTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="mksfx-crypt-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.input = os.path.join(self.work, "input")
        self.files = {
            "alpha.txt": b"alpha " * 500,
            "empty.txt": b"",
            "notes/beta.bin": bytes(range(256)) * 20,
            "notes/gamma.txt": b"gamma\r\n",
        }
        for name, data in self.files.items():
            path = os.path.join(self.input, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def build(self, *options, source=None, ok=True):
        output = os.path.join(self.work, "out.exe")
        if os.path.exists(output):
            os.remove(output)
        args = [MKSFX.encode()] + [o if isinstance(o, bytes) else o.encode() for o in options]
        result = subprocess.run(args + [output.encode(), (source or self.input).encode()],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if not ok:
            self.assertNotEqual(result.returncode, 0)
            self.assertFalse(os.path.exists(output), "no output after a refusal")
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
            return result
        self.assertEqual(result.returncode, 0, result.stderr)
        pe_check.check_build(output, options)
        self.assertNotIn(PASSWORD, result.stdout + result.stderr)
        with open(output, "rb") as f:
            self.data = f.read()
        return output

    def encrypted_names(self, output):
        return sorted(i.filename for i in zipfile.ZipFile(output).infolist()
                      if i.flag_bits & 1)

    def test_every_file_entry_is_encrypted_and_opens_with_the_password(self):
        for option in ("--password", "--password-file"):
            with self.subTest(option=option):
                value = PASSWORD
                if option == "--password-file":
                    value = os.path.join(self.work, "pw.txt")
                    with open(value, "wb") as f:
                        f.write(PASSWORD + b"\r\nsecond line is not read\n")
                output = self.build(option, value)
                self.assertTrue(option_flags(self.data) & OPT_ENCRYPTED)
                archive = zipfile.ZipFile(output)
                self.assertEqual(self.encrypted_names(output), sorted(self.files))
                for name, content in self.files.items():
                    self.assertEqual(archive.read(name, pwd=PASSWORD), content)
                self.assertNotIn("notes/", self.encrypted_names(output))  # folders stay
                for entry in encrypted_entries(self.data):
                    self.assertTrue(password_fits(PASSWORD, entry), entry[0])
                self.assertNotIn(PASSWORD, self.data)
                self.assertNotIn(b"alpha alpha", self.data)
                # the empty file: its encryption header alone
                info = archive.getinfo("empty.txt")
                self.assertEqual((info.compress_size, info.file_size), (12, 0))

    def test_headers_differ_between_builds(self):
        self.build("--password", PASSWORD)
        first = [e[3] for e in encrypted_entries(self.data)]
        self.build("--password", PASSWORD)
        second = [e[3] for e in encrypted_entries(self.data)]
        self.assertNotEqual(first, second)
        self.assertEqual(len(set(first)), len(first))

    def test_chosen_entries_only(self):
        cases = [
            (["notes/*"], ["notes/beta.bin", "notes/gamma.txt"]),
            (["*.txt"], ["alpha.txt", "empty.txt", "notes/gamma.txt"]),
            (["alpha.txt", "*.bin"], ["alpha.txt", "notes/beta.bin"]),
            (["nothing"], []),
        ]
        for patterns, expected in cases:
            with self.subTest(patterns=patterns):
                options = ["--password", PASSWORD]
                for p in patterns:
                    options += ["--encrypt-only", p]
                output = self.build(*options)
                self.assertEqual(self.encrypted_names(output), expected)
                archive = zipfile.ZipFile(output)
                for name, content in self.files.items():
                    self.assertEqual(archive.read(name, pwd=PASSWORD), content)

    def test_encrypted_bit_can_be_left_clear_for_tests(self):
        output = self.build("--encrypted-flag-clear", "--password", PASSWORD)
        self.assertFalse(option_flags(self.data) & OPT_ENCRYPTED)
        self.assertEqual(self.encrypted_names(output), sorted(self.files))
        self.build(*[])
        self.assertFalse(option_flags(self.data) & OPT_ENCRYPTED)

    def test_archive_with_data_descriptors(self):
        # zip reading a pipe writes a descriptor behind the data; the check
        # byte is then the time's high byte.
        source = os.path.join(self.work, "piped.zip")
        with open(os.path.join(self.input, "alpha.txt"), "rb") as stdin, \
                open(source, "wb") as out:
            zipper = subprocess.Popen(["zip", "-q", "-fz-", "-", "-"], stdin=stdin,
                                      stdout=subprocess.PIPE)
            out.write(zipper.stdout.read())
            self.assertEqual(zipper.wait(), 0)
        output = self.build("--password", PASSWORD, source=source)
        info = zipfile.ZipFile(output).getinfo("-")
        self.assertEqual(info.flag_bits & 9, 9)
        self.assertEqual(zipfile.ZipFile(output).read("-", pwd=PASSWORD), self.files["alpha.txt"])
        subprocess.run(["unzip", "-tqq", "-P", PASSWORD, output], check=True,
                       stdout=subprocess.DEVNULL)

    def test_already_encrypted_entries_stay_as_they_are(self):
        source = os.path.join(self.work, "given.zip")
        subprocess.run(["zip", "-qr", "-P", "other", source, "."], cwd=self.input, check=True)
        output = self.build("--password", PASSWORD, source=source)
        archive = zipfile.ZipFile(output)
        self.assertEqual(archive.read("alpha.txt", pwd=b"other"), self.files["alpha.txt"])

    def test_refusals(self):
        long_file = os.path.join(self.work, "long.txt")
        with open(long_file, "wb") as f:
            f.write(b"x" * 255)
        cases = [
            ["--password", ""],
            ["--password", "y" * 255],
            ["--password-file", long_file],
            ["--password-file", os.path.join(self.work, "missing")],
            ["--encrypt-only", "*.txt"],  # no password
        ]
        for options in cases:
            with self.subTest(options=[o[:20] for o in options]):
                result = self.build(*options, ok=False)
                self.assertNotIn(b"y" * 20, result.stderr)
        self.build("--password", "y" * 254)  # the longest accepted


if __name__ == "__main__":
    unittest.main(verbosity=2)
