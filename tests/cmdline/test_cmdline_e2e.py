"""The command line, Help and Run Ombrix as a user meets them: finished files
made with the builder, started under Wine and driven through their windows.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("OMBRIX_SOURCE", os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))), "tests", "e2e"))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE, wine_path  # noqa: E402

CTL_HELP = 104
CTL_RUN_ARCHIVER = 113
ARCHIVER_KEY = r"HKCR\ombrix\shell\open\command"

DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
HELP = ('To unzip all files in {name} press the "Unzip" button. Files will be unzipped to '
        'the folder specified in the "Unzip To Folder" field. This folder will be created if '
        'it does not exist.\n\nYou can also unzip this file with a standard zip utility like '
        'Ombrix or PKUNZIP.')
INFO = "Sample set 3.1\nMade for the command-line tests."



def program_text(name):
    """A text of the program's message table, read from its source form."""
    path = os.path.join(sfxdriver.SOURCE, "src", "data", "messages.txt")
    with open(path, encoding="latin-1") as f:
        for line in f:
            words = line.split(" ", 2)
            if len(words) == 3 and words[1] == name:
                quoted = words[2].strip()
                return (quoted[1:-1].encode("latin-1").decode("unicode_escape")
                        .encode("latin-1").decode("cp437"))
    raise AssertionError("no text " + name)


# The files carried by every finished file of these tests.
CONTENT = {
    "readme.txt": b"Read me first.\r\n",
    "sub/data.bin": bytes(range(256)) * 40,
}


class CommandLineTest(sfxdriver.SessionTestCase):
    def make_finished(self, name="sample.exe", *options):
        source = os.path.join(self.scratch, "content")
        if not os.path.isdir(source):
            for relative, data in CONTENT.items():
                path = os.path.join(source, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
        output = os.path.join(self.scratch, name)
        sfxdriver.make_sfx(output, list(options) + [output, source])
        return output

    def start(self, program, args=""):
        self.driver.start(program, args=args, cwd=os.path.dirname(program))

    def expect_box(self, message, icon="none"):
        box = self.driver.wait_message_box(timeout=20)
        self.assertEqual(box.caption, PRODUCT_TITLE)
        self.assertEqual(box.message, message)
        self.assertEqual(box.icon, icon)
        return box

    def main_dialog(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for window in self.driver.windows():
                if window.get("visible", True) and not window.get("msgbox", False):
                    dialog = sfxdriver.Window(self.driver, window["hwnd"],
                                              window.get("text", ""), window.get("class", ""))
                    if any(c["id"] == CTL_HELP for c in dialog.controls()):
                        return dialog
            time.sleep(0.1)
        self.fail("no main dialog")

    def assert_unzipped(self, folder):
        for relative, data in CONTENT.items():
            with open(os.path.join(folder, relative), "rb") as f:
                self.assertEqual(f.read(), data, relative)

    # -- "-info" --

    def test_info_shows_the_fifth_header_string_and_ends(self):
        program = self.make_finished("sample.exe", "--info", INFO)
        self.start(program, "-info")
        self.expect_box(INFO).press("OK")
        self.assertEqual(self.driver.wait_exit(), 0)

    def test_info_inside_a_word_on_an_unfinished_file(self):
        program = self.make_finished("sample.exe", "--info", INFO, "--built-marker", "0")
        self.start(program, '/auto "C:\\x-information"')
        self.expect_box(INFO).press("OK")
        self.assertEqual(self.driver.wait_exit(), 0)

    def test_info_on_a_damaged_file_shows_the_damage(self):
        program = self.make_finished("sample.exe", "--info", INFO, "--entry-point", "1234")
        self.start(program, "-info")
        self.expect_box(DAMAGED, "hand").press("OK")
        self.assertEqual(self.driver.wait_exit(), 0)

    # -- automatic mode --

    def test_auto_unzips_into_the_quoted_folder_without_a_question(self):
        program = self.make_finished()
        target = os.path.join(self.scratch, "some folder", "deeper")
        self.start(program, '/auto "%s" ignored words' % wine_path(target))
        self.assertEqual(self.driver.wait_exit(timeout=60), 0)
        self.assert_unzipped(target)

    def test_noauto_overrides_the_builders_auto(self):
        program = self.make_finished("sample.exe", "--auto")
        self.start(program, "-NoAuto")
        dialog = self.main_dialog()
        self.assertTrue(dialog.exists())
        dialog.close()
        self.assertEqual(self.driver.wait_exit(), 0)

    # -- Help --

    def test_help_shows_the_help_text_and_the_dialog_stays(self):
        program = self.make_finished("my sample.exe")
        self.start(program)
        dialog = self.main_dialog()
        dialog.press(id=CTL_HELP)
        box = self.expect_box(HELP.format(name="my sample.exe"))
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        box.press("OK")
        box.wait_gone()
        self.assertTrue(dialog.exists())
        dialog.close()
        self.assertEqual(self.driver.wait_exit(), 0)

    # -- Run Ombrix --

    def recorder(self, folder="recorder"):
        """The stand-in archiver, copied into FOLDER of the scratch folder; it
        writes its command line to <itself>.log."""
        target = os.path.join(self.scratch, folder, "record_command.exe")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(sfxdriver.WIN_BUILD, "record_command.exe"), target)
        return target

    def register_archiver(self, value):
        """The archiver's open command: the key's default value, in this
        session's own prefix."""
        result = sfxdriver.run_wine(["reg", "add", ARCHIVER_KEY, "/ve", "/d", value, "/f"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.addCleanup(sfxdriver.reg_delete, ARCHIVER_KEY)

    def press_run_archiver_expecting_no_archiver(self, dialog):
        dialog.press(id=CTL_RUN_ARCHIVER)
        box = self.driver.wait_message_box(timeout=20)
        self.assertEqual(box.caption, PRODUCT_TITLE)
        self.assertEqual(box.message, program_text("MSG_NO_ARCHIVER"))
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        box.press("OK")
        box.wait_gone()
        self.assertTrue(dialog.exists())

    def test_run_ombrix_without_a_registered_archiver(self):
        sfxdriver.reg_delete(ARCHIVER_KEY)
        program = self.make_finished()
        self.start(program)
        dialog = self.main_dialog()
        self.press_run_archiver_expecting_no_archiver(dialog)
        dialog.close()
        self.assertEqual(self.driver.wait_exit(), 0)

    def test_run_ombrix_starts_the_archiver_on_the_quoted_path(self):
        # (the archiver's folder, its registered command, the command it
        # starts with); {0} is the archiver's path, {1} the program's.
        cases = [
            ("recorder", '{0} "%1"', '{0} "{1}"'),
            ("quoted", '"{0}" "%1"', '"{0}" "{1}"'),
            (os.path.join("Program Files", "Ombrix"), '"{0}" "%1"', '"{0}" "{1}"'),
        ]
        program = self.make_finished("my sample.exe")
        for folder, value, expected in cases:
            with self.subTest(folder=folder, value=value):
                recorder = self.recorder(folder)
                self.register_archiver(value.format(wine_path(recorder)))
                self.start(program)
                dialog = self.main_dialog()
                dialog.press(id=CTL_RUN_ARCHIVER)
                self.assertEqual(self.driver.wait_exit(timeout=20), 0)
                log = recorder + ".log"
                deadline = time.monotonic() + 20
                while not (os.path.exists(log) and os.path.getsize(log) > 0):
                    self.assertLess(time.monotonic(), deadline, "the archiver did not start")
                    time.sleep(0.1)
                with open(log, "rb") as f:
                    line = f.read().decode("latin-1")
                self.assertEqual(line, expected.format(wine_path(recorder), wine_path(program)))

    def test_run_ombrix_with_shift_held_shows_no_archiver(self):
        recorder = self.recorder()
        self.register_archiver(wine_path(recorder) + ' "%1"')
        program = self.make_finished()
        self.start(program)
        dialog = self.main_dialog()
        self.press_shift("down")
        self.addCleanup(self.press_shift, "up")
        self.press_run_archiver_expecting_no_archiver(dialog)
        self.press_shift("up")
        dialog.close()
        self.assertEqual(self.driver.wait_exit(), 0)
        self.assertFalse(os.path.exists(recorder + ".log"))

    def press_shift(self, how):
        helper = os.path.join(sfxdriver.WIN_BUILD, "press_shift.exe")
        result = sfxdriver.run_wine([helper, how])
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    sfxdriver.main()
