"""Password-protected archives as a user meets them: finished files made by
build/mksfx with its encryption, started under Wine and driven through the
main dialog and the password dialog.

- The password dialog comes up at Unzip when the file is marked encrypted,
  and not otherwise.
- The right password unzips every file byte for byte, an encrypted empty
  file and a password with characters above 127 included.
- A wrong password ends the run with "Incorrect password specified" and
  the program with it; started again, the file asks again.
- A file whose encrypted entries are not announced asks nothing and ends
  the run with "No password specified" at the first encrypted entry, after
  writing the files before it.
- After a completed run the next Unzip asks again only when the last entry
  read was encrypted; otherwise it unzips with the password given before.
"""

import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
sys.path.insert(0, HERE)
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402
from zipcrypto_check import encrypted_entries, password_fits  # noqa: E402

PASSWORD_TITLE = "Ombrix Self-Extractor - Password"
PROMPT = "This self-extracting Zip file is password protected.\n\nPlease type the &password:"
BAD_PASSWORD = "Incorrect password specified"
NO_PASSWORD = "No password specified"
CTL_UNZIP, CTL_OVERWRITE, CTL_FOLDER, CTL_STATUS = 1, 102, 106, 109
CTL_PASSWORD_PROMPT, CTL_PASSWORD = 401, 402
WAIT = 20  # seconds for any window of the program


def sample_files():
    rng = random.Random(105)
    return {
        "a-first.txt": b"".join(b"the first file, line %d\r\n" % i for i in range(300)),
        "b-empty.txt": b"",
        "c-random.bin": bytes(rng.randrange(256) for _ in range(7000)),  # stored
        "sub/d-text.txt": b"abc" * 3000,
        "z-last.txt": b"the last entry\r\n",
    }


class PasswordTest(sfxdriver.SessionTestCase):
    def make_file(self, options, files=None, name="crypt.exe"):
        folder = os.path.join(self.scratch, "input")
        self.files = files or sample_files()
        for path, data in self.files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            with open(os.path.join(folder, path), "wb") as f:
                f.write(data)
        self.program = os.path.join(self.scratch, name)
        tool = sfxdriver.mksfx_path()
        if tool is None:
            self.skipTest("build/mksfx does not exist yet")
        result = subprocess.run([tool.encode()] + [o if isinstance(o, bytes) else o.encode()
                                                   for o in options] +
                                [self.program.encode(), folder.encode()],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        sfxdriver.pe_check.check_build(self.program, options)
        with open(self.program, "rb") as f:
            self.entries = encrypted_entries(f.read())
        # A fresh destination for each file made, so that no file exists yet.
        self.made = getattr(self, "made", 0) + 1
        self.dest = os.path.join(self.scratch, "dest%d" % self.made)
        return self.program

    def fresh_driver(self):
        """Ends the program under test and its driver; the next use of
        self.driver starts a new one."""
        if self._driver is not None:
            self._driver.close()
            self._driver = None

    def start(self):
        self.driver.start(self.program, cwd=self.scratch)
        self.dialog = self.driver.wait_window(PRODUCT_TITLE + " - crypt.exe", timeout=WAIT)
        self.dialog.set_text(sfxdriver.wine_path(self.dest), id=CTL_FOLDER)

    def unzip(self):
        self.dialog.press(id=CTL_UNZIP)

    def wait_password_dialog(self):
        window = self.driver.wait_window(PASSWORD_TITLE, new=True, timeout=WAIT)
        self.assertEqual(window.control(id=CTL_PASSWORD_PROMPT).caption, PROMPT)
        self.assertEqual(window.owner(), self.dialog.hwnd)
        return window

    def answer_password(self, password):
        window = self.wait_password_dialog()
        window.set_text(password, id=CTL_PASSWORD)
        window.press(text="OK")
        window.wait_gone(timeout=WAIT)

    def expect_box(self, message, icon):
        box = self.driver.wait_message_box(timeout=WAIT)
        self.assertEqual(box.caption, PRODUCT_TITLE)
        self.assertEqual(box.message, message)
        self.assertEqual(box.icon, icon)
        box.press("OK")
        box.wait_gone()
        return box

    def expect_success(self, count):
        self.expect_box("%d file(s) unzipped successfully" % count, "none")
        self.assertTrue(self.dialog.exists())

    def expect_failure(self, message):
        """A fatal box, then the run and the program end."""
        self.expect_box(message, "hand")
        self.assertEqual(self.driver.wait_exit(timeout=WAIT), 0)

    def written(self):
        found = {}
        for root, _, names in os.walk(self.dest):
            for n in names:
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.dest).replace(os.sep, "/")] = f.read()
        return found

    def no_password_dialog(self):
        titles = [w["text"] for w in self.driver.windows() if w["visible"]]
        self.assertNotIn(PASSWORD_TITLE, titles)

    def wrong_password(self):
        """A password whose check byte fits no encrypted entry, so that the
        first encrypted entry refuses it for certain."""
        for i in range(1000):
            candidate = "wrong%d" % i
            if not any(password_fits(candidate.encode(), e) for e in self.entries):
                return candidate
        self.fail("no refused password found")

    # -- the cases ----------------------------------------------------------

    def test_right_password_unzips_every_file(self):
        for password in ("secret", "P\u00e4\u00df W\u00f6rd \u00ff"):
            with self.subTest(password=password):
                self.fresh_driver()
                self.make_file(["--password", password.encode("cp1252")])
                self.assertEqual(len(self.entries), 5)  # the empty file too
                self.start()
                self.unzip()
                self.answer_password(password)
                self.expect_success(5)
                self.assertEqual(self.written(), self.files)

    def test_no_question_without_encrypted_flag(self):
        self.make_file([])
        self.assertEqual(self.entries, [])
        self.start()
        self.unzip()
        box = self.driver.wait_message_box(timeout=WAIT)
        self.no_password_dialog()
        self.assertEqual(box.message, "5 file(s) unzipped successfully")
        box.press("OK")
        self.assertEqual(self.written(), self.files)

    def test_wrong_password_ends_the_run_and_asks_again_next_time(self):
        self.make_file(["--password", "secret"])
        self.start()
        self.unzip()
        self.answer_password(self.wrong_password())
        self.expect_failure(BAD_PASSWORD)
        self.assertEqual(self.written(), {}, "nothing is created for a refused entry")
        # Started again, the file asks again, and the right password works.
        self.fresh_driver()
        self.start()
        self.unzip()
        self.answer_password("secret")
        self.expect_success(5)
        self.assertEqual(self.written(), self.files)

    def test_unannounced_encryption_gives_no_password(self):
        self.make_file(["--password", "secret", "--encrypted-flag-clear",
                        "--encrypt-only", "c-*", "--encrypt-only", "sub/*"])
        self.start()
        self.unzip()
        box = self.driver.wait_message_box(timeout=WAIT)
        self.no_password_dialog()
        self.assertEqual((box.message, box.icon), (NO_PASSWORD, "hand"))
        box.press("OK")
        self.assertEqual(self.driver.wait_exit(timeout=WAIT), 0)
        # The files before the first encrypted entry stay.
        self.assertEqual(self.written(), {k: self.files[k] for k in ("a-first.txt",
                                                                     "b-empty.txt")})

    def test_cancel_starts_no_run_and_keeps_unzip(self):
        self.make_file(["--password", "secret"])
        self.start()
        self.unzip()
        window = self.wait_password_dialog()
        window.set_text("secret", id=CTL_PASSWORD)
        window.press(text="Cancel")
        window.wait_gone(timeout=WAIT)
        unzip = [c for c in self.dialog.controls() if c["id"] == CTL_UNZIP][0]
        self.assertTrue(unzip["enabled"])
        self.assertFalse(os.path.exists(self.dest) and self.written())
        # Asked again at the next Unzip.
        self.unzip()
        self.answer_password("secret")
        self.expect_success(5)

    def test_next_unzip_asks_only_when_last_entry_was_encrypted(self):
        cases = [
            # (entries chosen for encryption, the second Unzip asks)
            (["a-*", "sub/*"], False),  # z-last.txt is plain
            (["z-*"], True),
        ]
        for chosen, asks_again in cases:
            with self.subTest(chosen=chosen):
                self.fresh_driver()
                options = ["--password", "secret", "--overwrite"]
                for pattern in chosen:
                    options += ["--encrypt-only", pattern]
                self.make_file(options)
                self.start()
                self.unzip()
                self.answer_password("secret")
                self.expect_success(5)
                self.unzip()
                if asks_again:
                    self.answer_password("secret")
                else:
                    box = self.driver.wait_message_box(timeout=WAIT)
                    self.no_password_dialog()
                    self.assertEqual(box.message, "5 file(s) unzipped successfully")
                    box.press("OK")
                    box.wait_gone()
                if asks_again:
                    self.expect_success(5)
                self.assertEqual(self.written(), self.files)


if __name__ == "__main__":
    sfxdriver.main()
