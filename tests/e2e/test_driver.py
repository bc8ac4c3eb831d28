"""The UI driver itself, against message boxes of known kinds: the driver
started as `uidriver.exe --box STYLE TEXT CAPTION` shows one box and ends
with the answer as exit code."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sfxdriver  # noqa: E402

MB_OK, MB_OKCANCEL, MB_YESNOCANCEL, MB_YESNO = 0x0, 0x1, 0x3, 0x4
MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK = 0x10, 0x20, 0x30, 0x40
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

# (style, expected icon)
ICONS = [
    (MB_OK, "none"),
    (MB_OK | MB_ICONHAND, "hand"),
    (MB_OK | MB_ICONQUESTION, "question"),
    (MB_OK | MB_ICONEXCLAMATION, "exclamation"),
    (MB_OK | MB_ICONASTERISK, "asterisk"),
]

# (style, how the box is answered, expected answer)
ANSWERS = [
    (MB_OK, ("keys", "{ENTER}"), IDOK),
    (MB_OKCANCEL, ("keys", "{ESC}"), IDCANCEL),
    (MB_OKCANCEL, ("press", "Cancel"), IDCANCEL),
    (MB_YESNO, ("press", "No"), IDNO),
    (MB_YESNO, ("press_id", IDYES), IDYES),
    (MB_YESNOCANCEL, ("command", "Yes"), IDYES),
    (MB_YESNOCANCEL, ("keys", "n"), IDNO),
    (MB_OK, ("click", "OK"), IDOK),
    (MB_OKCANCEL, ("close", None), IDCANCEL),
    # Windows answers IDOK when Esc closes a box with only an OK button;
    # Wine answers IDCANCEL. A program must not read a cancel into it.
    (MB_OK, ("keys", "{ESC}"), IDCANCEL),
]


class DriverTest(sfxdriver.SessionTestCase):
    def show_box(self, style, text="Some text.\nSecond line.", caption="Box caption"):
        exe = os.path.join(sfxdriver.WIN_BUILD, "uidriver.exe")
        self.driver.start(exe, '--box %d "%s" "%s"' % (style, text, caption))
        return self.driver.wait_message_box(timeout=15)

    def test_reads_a_message_box(self):
        box = self.show_box(MB_YESNOCANCEL | MB_ICONQUESTION)
        self.assertEqual(box.caption, "Box caption")
        self.assertEqual(box.message, "Some text.\nSecond line.")
        self.assertEqual(box.buttons, ["&Yes", "&No", "Cancel"])
        self.assertEqual(box.owner_hwnd, 0)
        left, top, right, bottom = box.rect()
        width, height = self.driver.screen_size()
        self.assertLessEqual(abs((left + right) - width), 2)  # centred
        box.keys("{ESC}")
        self.assertEqual(self.driver.wait_exit(), IDCANCEL)

    def test_icons(self):
        for style, icon in ICONS:
            with self.subTest(style=style):
                box = self.show_box(style)
                self.assertEqual(box.icon, icon)
                box.press("OK")
                self.assertEqual(self.driver.wait_exit(), IDOK)

    def test_answers(self):
        for style, (how, what), expected in ANSWERS:
            with self.subTest(style=style, how=how, what=what):
                box = self.show_box(style)
                if how == "keys":
                    box.keys(what)
                elif how == "press":
                    box.press(what)
                elif how == "press_id":
                    box.press(id=what)
                elif how == "command":
                    box.press(what, how="command")
                elif how == "click":
                    box.control(text=what).click(how="mouse")
                elif how == "close":
                    box.close()
                self.assertEqual(self.driver.wait_exit(), expected)
                self.assertFalse(box.exists())

    def test_set_text_and_controls(self):
        box = self.show_box(MB_OK)
        text = box.control(id=0xFFFF)
        text.set_text("Changed")
        self.assertEqual(text.text(), "Changed")
        classes = sorted(c["class"] for c in box.controls() if c["visible"])
        self.assertIn("Button", classes)
        box.press("OK")
        self.assertEqual(self.driver.wait_exit(), IDOK)

    def test_waits_have_limits(self):
        box = self.show_box(MB_OK)
        with self.assertRaises(sfxdriver.DriverError):
            self.driver.wait_window("No such caption", timeout=0.5)
        with self.assertRaises(sfxdriver.DriverError):
            self.driver.wait_exit(timeout=0.5)
        with self.assertRaises(sfxdriver.DriverError):
            self.driver.wait_message_box(timeout=0.5)  # the box was handed out
        box.press("OK")
        self.assertEqual(self.driver.wait_exit(), IDOK)

    def test_kill(self):
        self.show_box(MB_OK)
        self.driver.kill()
        self.assertEqual(self.driver.wait_exit(timeout=5), 1)

    def test_paths(self):
        self.assertEqual(sfxdriver.wine_path("/tmp/a b/c.exe"), "Z:\\tmp\\a b\\c.exe")
        self.assertEqual(sfxdriver.linux_path("Z:\\tmp\\a b\\c.exe"), "/tmp/a b/c.exe")


# (Windows version setting, what GetVersion answers)
VERSIONS = [
    ("win31", 0x80000A03),
    ("nt351", 0x04213303),
    ("win95", 0xC0000004),
    ("nt40", 0x05650004),
    ("winxp", 0x0A280105),
    ("win7", 0x1DB10106),
]


class SessionSetUpTest(unittest.TestCase):
    """The helpers that prepare the Wine session for a test."""

    def setUp(self):
        sfxdriver.require_session()
        self.scratch = tempfile.mkdtemp(dir=os.environ.get("OMBRIX_SESSION"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_windows_versions(self):
        for name, version in VERSIONS:
            with self.subTest(version=name):
                sfxdriver.set_windows_version(name)
                self.assertEqual(sfxdriver.probe_session()["version"], version)

    def test_code_pages(self):
        self.assertEqual(sfxdriver.probe_session()["acp"], 1252)
        japanese = sfxdriver.probe_session(env={"LC_ALL": "ja_JP.UTF-8"})
        self.assertEqual((japanese["acp"], japanese["oemcp"]), (932, 932))

    def test_caption_buttons_have_their_font(self):
        # Without Marlett a caption's close box shows the letter "r".
        self.assertEqual(sfxdriver.probe_session()["caption_button_font"], "Marlett")

    def test_removable_drive_and_label(self):
        disk1 = os.path.join(self.scratch, "disk1")
        disk2 = os.path.join(self.scratch, "disk2")
        os.makedirs(disk1)
        os.makedirs(disk2)
        sfxdriver.map_drive("A", disk1, label="PKBACK# 001")
        self.addCleanup(sfxdriver.unmap_drive, "A")
        seen = sfxdriver.probe_session("A:")
        self.assertEqual(seen["drive_type"], 2)  # DRIVE_REMOVABLE
        self.assertEqual(seen["label"], "PKBACK# 001")
        sfxdriver.change_disk("A", disk2, label="PKBACK# 002")
        self.assertEqual(sfxdriver.probe_session("A:")["label"], "PKBACK# 002")
        sfxdriver.unmap_drive("A")
        gone = sfxdriver.probe_session("A:")
        self.assertEqual(gone["drive_type"], 1)  # DRIVE_NO_ROOT_DIR
        self.assertFalse(gone["label_read"])


if __name__ == "__main__":
    sfxdriver.main()
