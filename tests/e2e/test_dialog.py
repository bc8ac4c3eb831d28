"""The main dialog as a user sees it when it opens: where it stands, its
caption and intro line, the folder it proposes and whether it offers Browse.

Every file is a finished self-extractor made by build/mksfx from a small
folder that the test writes.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402

CTL_INTRO, CTL_FOLDER, CTL_BROWSE, CTL_OVERWRITE = 101, 106, 115, 102
CTL_UNZIP, CTL_CLOSE, CTL_STATUS, CTL_METER = 1, 2, 109, 201

INTRO = "To unzip all files in %s to the specified folder press the Unzip button."
THIS_FILE = "this self-extractor file"

NAME_24 = "a" * 20 + ".exe"
NAME_25 = "b" * 21 + ".exe"


class DialogTestCase(sfxdriver.SessionTestCase):
    """Builds finished files and opens their main dialog."""

    def make_program(self, name="setup.exe", options=(), files=None):
        source = os.path.join(self.scratch, "source-" + name)
        os.makedirs(source, exist_ok=True)
        for relative, data in (files or {"readme.txt": b"hello\r\n"}).items():
            path = os.path.join(source, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        program = os.path.join(self.scratch, name)
        sfxdriver.make_sfx(program, list(options) + [program, source])
        return program

    def open_dialog(self, program, env=None, args=""):
        self.driver.start(program, args=args, cwd=os.path.dirname(program), env=env)
        return self.driver.wait_window(class_name="#32770", timeout=20)

    def controls(self, dialog):
        return {c["id"]: c for c in dialog.controls()}

    def close_dialog(self, dialog):
        dialog.press(id=CTL_CLOSE)
        self.assertEqual(self.driver.wait_exit(), 0)


def wine_folder(path):
    return sfxdriver.wine_path(path)


class OpeningTest(DialogTestCase):
    def test_centred_with_caption_and_intro(self):
        # (file name, what the intro line names)
        for name, shown in ((NAME_24, NAME_24), (NAME_25, THIS_FILE)):
            with self.subTest(name=name):
                dialog = self.open_dialog(self.make_program(name))
                self.assertEqual(dialog.text(), PRODUCT_TITLE + " - " + name)
                controls = self.controls(dialog)
                self.assertEqual(controls[CTL_INTRO]["text"], INTRO % shown)
                self.assertTrue(controls[CTL_INTRO]["visible"])
                self.assertFalse(controls[CTL_METER]["visible"])
                self.assertEqual(controls[CTL_STATUS]["text"], "")
                left, top, right, bottom = dialog.rect()
                width, height = self.driver.screen_size()
                self.assertLessEqual(abs(left + right - width), 1)
                self.assertLessEqual(abs(top + bottom - height), 1)
                self.close_dialog(dialog)

    def test_dialog_caption_option(self):
        cases = [
            (["--caption", "Acme Tools", "--dialog-caption"], "Acme Tools"),
            (["--dialog-caption"], "Setup"),
            (["--caption", "Acme Tools"], PRODUCT_TITLE + " - setup.exe"),
        ]
        for options, caption in cases:
            with self.subTest(options=options):
                dialog = self.open_dialog(self.make_program(options=options))
                self.assertEqual(dialog.text(), caption)
                self.close_dialog(dialog)

    def test_default_folder(self):
        windows_temp = "C:\\windows\\TEMP"
        cases = [
            ({"TMP": "C:\\users\\tmp-one\\", "TEMP": "C:\\other"}, "C:\\users\\tmp-one"),
            ({"TMP": "C:\\", "TEMP": "C:\\other"}, "C:\\"),
            ({"TMP": "", "TEMP": "C:\\from-temp"}, "C:\\from-temp"),
            ({"TMP": "x" * 300, "TEMP": "C:\\short"}, "C:\\short"),
            ({"TMP": "", "TEMP": ""}, windows_temp),
        ]
        program = self.make_program()
        for env, shown in cases:
            with self.subTest(env=env):
                dialog = self.open_dialog(program, env=env)
                self.assertEqual(self.controls(dialog)[CTL_FOLDER]["text"].lower(),
                                 shown.lower())
                self.close_dialog(dialog)

    def test_folder_from_the_file(self):
        cases = [
            (".", wine_folder(self.scratch)),    # the program's own folder
            ("relative\\sub", "relative\\sub"),  # shown as it is
            ("D:\\Given", "D:\\Given"),
        ]
        for folder, shown in cases:
            with self.subTest(folder=folder):
                program = self.make_program(options=["--folder", folder])
                dialog = self.open_dialog(program, env={"TMP": "C:\\not-this"})
                self.assertEqual(self.controls(dialog)[CTL_FOLDER]["text"], shown)
                self.close_dialog(dialog)

    def test_typed_folder(self):
        dialog = self.open_dialog(self.make_program())
        field = dialog.control(id=CTL_FOLDER)
        field.set_text("")
        field.click()
        field.keys("D:\\Typed Folder")
        # The keys are posted: give the dialog a moment to take them all.
        deadline = time.monotonic() + 10
        while (self.controls(dialog)[CTL_FOLDER]["text"] != "D:\\Typed Folder"
               and time.monotonic() < deadline):
            time.sleep(0.05)
        self.assertEqual(self.controls(dialog)[CTL_FOLDER]["text"], "D:\\Typed Folder")
        self.close_dialog(dialog)

    def test_browse_only_from_version_4(self):
        program = self.make_program()
        for version, browse in (("nt351", False), ("nt40", True), ("win7", True)):
            with self.subTest(version=version):
                sfxdriver.set_windows_version(version)
                dialog = self.open_dialog(program)
                controls = self.controls(dialog)
                self.assertEqual(CTL_BROWSE in controls, browse)
                self.close_dialog(dialog)
        sfxdriver.set_windows_version("win7")


class BrowseTest(DialogTestCase):
    def browse(self, dialog):
        dialog.press(id=CTL_BROWSE)
        browser = self.driver.wait_window(caption="Browse for Folder", new=True, timeout=20)
        self.assertEqual(browser.owner(), dialog.hwnd)
        texts = [c["text"] for c in browser.controls()]
        self.assertIn("Unzip to Folder:", texts)
        return browser

    def test_browse_ok_and_cancel(self):
        dialog = self.open_dialog(self.make_program())
        dialog.set_text("C:\\typed", id=CTL_FOLDER)
        # Nothing is preselected: OK takes the browser's first folder, the
        # desktop.
        self.browse(dialog).press("OK")
        deadline = 50
        while self.controls(dialog)[CTL_FOLDER]["text"] == "C:\\typed" and deadline:
            deadline -= 1
            time.sleep(0.1)
        chosen = self.controls(dialog)[CTL_FOLDER]["text"]
        self.assertTrue(chosen.lower().endswith("\\desktop"), chosen)
        self.assertTrue(os.path.isdir(sfxdriver.linux_path(chosen)), chosen)
        dialog.set_text("C:\\kept", id=CTL_FOLDER)
        browser = self.browse(dialog)
        browser.press("Cancel")
        browser.wait_gone()
        self.assertEqual(self.controls(dialog)[CTL_FOLDER]["text"], "C:\\kept")
        self.close_dialog(dialog)


if __name__ == "__main__":
    sfxdriver.main()
