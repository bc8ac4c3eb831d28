"""The Unzip command as a user sees it: a refused folder, a completed run
with its count, the meter of a large archive, the abort question, the
overwrite question during a run, and automatic mode.

A click meant for "during a run" is posted right behind the press of Unzip:
both wait in the program's queue, the press starts the run, and the run's
first look at the queue finds the click. No timing is involved.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402
from test_dialog import (CTL_CLOSE, CTL_FOLDER, CTL_METER, CTL_STATUS,  # noqa: E402
                         CTL_UNZIP, DialogTestCase)

SMALL_FILES = {
    "readme.txt": b"Read me first.\r\n",
    "docs/guide.txt": b"A guide.\r\n" * 500,
    "docs/img/logo.bin": bytes(range(256)) * 40,
}

ABORT_QUESTION = "Abort unzip operation?"
OVERWRITE_QUESTION = "File %s already exists.  Overwrite file?"


# Wine's default COLOR_HIGHLIGHTTEXT; its COLOR_HIGHLIGHT is a blue.
HIGHLIGHT_TEXT = (255, 255, 255)


def colour_counts(png, rect):
    """{(r, g, b): pixels} inside RECT (left, top, right, bottom) of a
    screenshot, through ImageMagick's histogram."""
    left, top, right, bottom = rect
    crop = "%dx%d+%d+%d" % (right - left, bottom - top, left, top)
    out = subprocess.run(["convert", png, "-crop", crop, "+repage", "-format", "%c",
                          "histogram:info:-"], capture_output=True, text=True,
                         timeout=30).stdout
    counts = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if m:
            counts[tuple(int(v) for v in m.group(2, 3, 4))] = int(m.group(1))
    return counts


def large_files():
    """Incompressible files, so that the archive's end record lies beyond
    0x80000 and the meter shows from the start of a run."""
    return {"big%d.bin" % i: os.urandom(1024 * 1024) for i in range(3)}


class UnzipTest(DialogTestCase):
    def setUp(self):
        super().setUp()
        self.target = os.path.join(self.scratch, "out")

    def open_with_target(self, program):
        dialog = self.open_dialog(program)
        dialog.set_text(sfxdriver.wine_path(self.target), id=CTL_FOLDER)
        return dialog

    def assert_unzipped(self, files):
        for relative, data in files.items():
            with open(os.path.join(self.target, relative), "rb") as f:
                self.assertEqual(f.read(), data, relative)

    def test_empty_folder_is_refused(self):
        dialog = self.open_dialog(self.make_program())
        dialog.set_text("", id=CTL_FOLDER)
        dialog.press(id=CTL_UNZIP)
        box = self.driver.wait_message_box()
        self.assertEqual((box.caption, box.message, box.icon), (PRODUCT_TITLE,
                                                              "No folder specified.", "hand"))
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        box.press("OK")
        box.wait_gone()
        controls = self.controls(dialog)
        self.assertTrue(controls[CTL_UNZIP]["enabled"])
        self.assertEqual(controls[CTL_STATUS]["text"], "")
        self.close_dialog(dialog)

    def test_completed_run_counts_and_stays(self):
        dialog = self.open_with_target(self.make_program(files=SMALL_FILES))
        dialog.press(id=CTL_UNZIP)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual((box.message, box.icon), ("3 file(s) unzipped successfully", "none"))
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        self.assertEqual(self.controls(dialog)[CTL_STATUS]["text"],
                         "3 file(s) unzipped successfully")
        box.press("OK")
        box.wait_gone()
        self.assert_unzipped(SMALL_FILES)
        controls = self.controls(dialog)
        self.assertTrue(controls[CTL_UNZIP]["enabled"])
        self.assertTrue(controls[CTL_STATUS]["visible"])
        self.assertFalse(controls[CTL_METER]["visible"])
        # Close is the default button now: Enter in the folder field closes.
        dialog.keys("{ENTER}")
        self.assertEqual(self.driver.wait_exit(), 0)

    def test_second_run_extracts_again(self):
        program = self.make_program(files=SMALL_FILES, options=["--overwrite"])
        dialog = self.open_with_target(program)
        for _ in range(2):
            dialog.press(id=CTL_UNZIP)
            box = self.driver.wait_message_box(timeout=30)
            self.assertEqual(box.message, "3 file(s) unzipped successfully")
            box.press("OK")
            box.wait_gone()
        self.assert_unzipped(SMALL_FILES)
        self.close_dialog(dialog)

    def start_run_with_click(self, dialog):
        """Presses Unzip and clicks the dialog behind it."""
        dialog.press(id=CTL_UNZIP)
        dialog.click()

    def test_click_during_run_asks_and_no_goes_on(self):
        files = large_files()
        dialog = self.open_with_target(self.make_program(files=files))
        self.start_run_with_click(dialog)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual((box.caption, box.message, box.icon), (PRODUCT_TITLE, ABORT_QUESTION,
                                                              "question"))
        self.assertEqual(box.buttons, ["&Yes", "&No"])
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        controls = self.controls(dialog)
        self.assertTrue(controls[CTL_METER]["visible"])  # from the start of the run
        self.assertFalse(controls[CTL_STATUS]["visible"])
        self.assertFalse(controls[CTL_UNZIP]["enabled"])
        # The bar is empty still: the highlight-text colour with the status
        # text ("Unzipping big0.bin") in the highlight colour across it.
        shot = sfxdriver.screenshot(os.path.join(self.scratch, "during.png"))
        r = controls[CTL_METER]["rect"]
        inside = (r["left"] + 1, r["top"] + 1, r["right"] - 1, r["bottom"] - 1)
        counts = colour_counts(shot, inside)
        self.assertGreater(counts.get(HIGHLIGHT_TEXT, 0), 1000, counts)
        # The letters are smoothed: every shade between the two colours.
        ink = sum(n for (red, green, blue), n in counts.items()
                  if (red, green, blue) != HIGHLIGHT_TEXT and blue - red >= 10)
        self.assertGreater(ink, 100, counts)
        box.press("No")
        done = self.driver.wait_message_box(timeout=60)
        self.assertEqual(done.message, "3 file(s) unzipped successfully")
        done.press("OK")
        done.wait_gone()
        self.assert_unzipped(files)
        controls = self.controls(dialog)
        self.assertFalse(controls[CTL_METER]["visible"])
        self.assertEqual(controls[CTL_STATUS]["text"], "3 file(s) unzipped successfully")
        self.close_dialog(dialog)

    def test_small_archive_shows_the_meter_by_its_timer(self):
        # Zeros pack small: the end record lies well before 0x80000, so the
        # run starts with the status line and the timer may bring the meter.
        files = {"zeros.bin": bytes(48 * 1024 * 1024)}
        program = self.make_program(files=files)
        self.assertLess(os.path.getsize(program), 0x80000)
        dialog = self.open_with_target(program)
        self.start_run_with_click(dialog)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual(box.message, ABORT_QUESTION)
        controls = self.controls(dialog)
        self.assertFalse(controls[CTL_METER]["visible"])
        self.assertEqual(controls[CTL_STATUS]["text"], "Unzipping zeros.bin")
        # The timer comes while the question is up and waits for its answer.
        time.sleep(1.0)
        self.assertFalse(self.controls(dialog)[CTL_METER]["visible"])
        box.press("No")
        meter_seen = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not meter_seen:
            controls = self.controls(dialog)
            meter_seen = controls[CTL_METER]["visible"]
            if not controls[CTL_UNZIP]["enabled"] and not meter_seen:
                time.sleep(0.02)
            elif not meter_seen:
                break  # the run is over
        self.assertTrue(meter_seen)
        done = self.driver.wait_message_box(timeout=60)
        self.assertEqual(done.message, "1 file(s) unzipped successfully")
        done.press("OK")
        done.wait_gone()
        self.assertEqual(os.path.getsize(os.path.join(self.target, "zeros.bin")),
                         len(files["zeros.bin"]))
        self.close_dialog(dialog)

    def test_yes_ends_the_run_and_the_program(self):
        dialog = self.open_with_target(self.make_program(files=large_files()))
        self.start_run_with_click(dialog)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual(box.message, ABORT_QUESTION)
        box.press("Yes")
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)
        # The first file was begun and stays as far as it was written.
        first = os.path.join(self.target, "big0.bin")
        self.assertTrue(os.path.exists(first))
        self.assertLess(os.path.getsize(first), 1024 * 1024)
        self.assertFalse(os.path.exists(os.path.join(self.target, "big2.bin")))

    def dialog_visible(self, dialog):
        return any(w["hwnd"] == dialog.hwnd and w["visible"] for w in self.driver.windows())

    def test_close_during_run_asks_and_the_dialog_stays(self):
        # Each way a Close command reaches the dialog, posted right behind the
        # press of Unzip as a click is; the answer to the abort question.
        sources = {
            "Alt+F4": lambda dialog: dialog.keys("{ALT+F4}"),
            "system menu": lambda dialog: dialog.close(how="sysmenu"),
            "WM_CLOSE": lambda dialog: dialog.close(),
            "IDCANCEL": lambda dialog: dialog.press(id=CTL_CLOSE, how="command"),
        }
        cases = [("Alt+F4", "No"), ("system menu", "No"), ("WM_CLOSE", "No"),
                 ("IDCANCEL", "No"), ("Alt+F4", "Yes"), ("system menu", "Yes")]
        files = large_files()
        program = self.make_program(files=files)
        for source, answer in cases:
            with self.subTest(source=source, answer=answer):
                shutil.rmtree(self.target, ignore_errors=True)
                dialog = self.open_with_target(program)
                dialog.press(id=CTL_UNZIP)
                sources[source](dialog)
                box = self.driver.wait_message_box(timeout=30)
                self.assertEqual((box.caption, box.message, box.icon),
                                 (PRODUCT_TITLE, ABORT_QUESTION, "question"))
                self.assertEqual(box.owner_hwnd, dialog.hwnd)
                self.assertTrue(self.dialog_visible(dialog))
                self.assertFalse(self.controls(dialog)[CTL_UNZIP]["enabled"])  # still running
                box.press(answer)
                if answer == "Yes":
                    self.assertEqual(self.driver.wait_exit(timeout=30), 0)
                    first = os.path.join(self.target, "big0.bin")
                    self.assertLess(os.path.getsize(first), 1024 * 1024)
                    self.assertFalse(os.path.exists(os.path.join(self.target, "big2.bin")))
                    continue
                done = self.driver.wait_message_box(timeout=60)
                self.assertEqual(done.message, "3 file(s) unzipped successfully")
                self.assertEqual(done.owner_hwnd, dialog.hwnd)
                self.assertTrue(self.dialog_visible(dialog))
                done.press("OK")
                done.wait_gone()
                self.assert_unzipped(files)
                self.close_dialog(dialog)

    def test_overwrite_question_with_meter_and_cancel(self):
        files = large_files()
        os.makedirs(self.target)
        existing = os.path.join(self.target, "big0.bin")
        with open(existing, "wb") as f:
            f.write(b"keep me")
        dialog = self.open_with_target(self.make_program(files=files))
        dialog.press(id=CTL_UNZIP)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual(box.message,
                         OVERWRITE_QUESTION % (sfxdriver.wine_path(existing)))
        self.assertEqual(box.buttons, ["&Yes", "&No", "Cancel"])
        self.assertTrue(self.controls(dialog)[CTL_METER]["visible"])
        box.press("Cancel")
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertFalse(os.path.exists(os.path.join(self.target, "big1.bin")))

    def test_automatic_mode_closes_without_a_box(self):
        program = self.make_program(files=SMALL_FILES,
                                    options=["--auto", "--folder",
                                             sfxdriver.wine_path(self.target)])
        self.driver.start(program, cwd=self.scratch)
        # A box would wait for an answer: the program ends by itself.
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)
        self.assert_unzipped(SMALL_FILES)


class DoubleByteFolderTest(DialogTestCase):
    """Under a Japanese locale (code page 932) the katakana SO is the bytes
    0x83 0x5C, whose second byte is the backslash's code."""

    def setUp(self):
        self.saved_locale = os.environ.get("LC_ALL")
        os.environ["LC_ALL"] = "ja_JP.UTF-8"
        super().setUp()

    def tearDown(self):
        super().tearDown()
        if self.saved_locale is None:
            os.environ.pop("LC_ALL", None)
        else:
            os.environ["LC_ALL"] = self.saved_locale

    def test_folder_with_a_backslash_byte_is_refused(self):
        dialog = self.open_dialog(self.make_program())
        dialog.set_text("C:\\\u30bd", id=CTL_FOLDER)
        dialog.press(id=CTL_UNZIP)
        box = self.driver.wait_message_box(timeout=20)
        self.assertEqual(box.message, "The selected folder contains unsupported\n"
                                      "characters, please choose a different folder.")
        self.assertEqual(box.icon, "hand")
        box.press("OK")
        box.wait_gone()
        self.assertTrue(self.controls(dialog)[CTL_UNZIP]["enabled"])
        self.close_dialog(dialog)


if __name__ == "__main__":
    sfxdriver.main()
