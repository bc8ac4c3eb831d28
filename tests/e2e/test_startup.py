"""Start-up as a user sees it: the first box the extractor shows, how the
command tail behind the program's name is found, and the exit code.

The file tested is build/sfx.exe as built, without an archive or a builder's
configuration: an unfinished file. Its first box says so, unless the tail
asks for "-info", which is answered before that check.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402

INCOMPLETE = ("This is an incomplete self-extractor;\n"
              "please re-create the file and try again.")
OLD_WINDOWS = "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"

# What a box of start-up looks like: (message, icon). The information text
# of an unfinished file is empty.
INCOMPLETE_BOX = (INCOMPLETE, "hand")
INFO_BOX = ("", "none")

# (command line, the box it shows); {exe} is the program's Wine path, {name}
# the bare file name (the program is started in its own folder).
COMMAND_LINES = [
    ('"{exe}"', INCOMPLETE_BOX),
    ('"{exe}" -info', INFO_BOX),                 # the tail begins with the blank
    ('"{exe}"-info', INFO_BOX),                  # nothing needed after the quote
    ('"{exe}"   -info', INFO_BOX),
    ('{name} -info', INFO_BOX),
    ('{name}  /auto -info', INFO_BOX),
    ('{name}\t-info', INCOMPLETE_BOX),           # a tab does not end the name
    ('"{exe}\t-info"', INCOMPLETE_BOX),          # inside the quotes: the name
    ('"{exe}" -INFO', INCOMPLETE_BOX),           # exact case only
    ('"{exe}" -inf', INCOMPLETE_BOX),
    ('"{exe}" x-infox', INFO_BOX),               # also inside a longer word
    ('"{exe}" /d C:\\dest -info', INFO_BOX),
]


class StartupTest(sfxdriver.SessionTestCase):
    def setUp(self):
        super().setUp()
        # A folder with a blank in its name, so that quoting matters.
        folder = os.path.join(self.scratch, "my folder")
        os.makedirs(folder)
        self.program = self.copy_program(os.path.join("my folder", "sfx.exe"))
        self.folder = folder

    def start(self, line):
        exe = sfxdriver.wine_path(self.program)
        self.driver.start(self.program, cwd=self.folder,
                          cmdline=line.format(exe=exe, name="sfx.exe"))

    def expect_box(self, message, icon):
        box = self.driver.wait_message_box(timeout=20)
        self.assertEqual(box.caption, PRODUCT_TITLE)
        self.assertEqual(box.message, message)
        self.assertEqual(box.icon, icon)
        self.assertEqual(box.buttons, ["OK"])
        self.assertEqual(box.owner_hwnd, 0, "start-up boxes have no owner")
        return box

    def test_unfinished_file(self):
        self.start('"{exe}"')
        box = self.expect_box(*INCOMPLETE_BOX)
        box.press("OK")
        self.assertEqual(self.driver.wait_exit(), 0)
        self.assertFalse(box.exists())

    def test_box_is_the_only_window_and_is_centred(self):
        self.start('"{exe}"')
        box = self.expect_box(*INCOMPLETE_BOX)
        visible = [w for w in self.driver.windows() if w["visible"]]
        self.assertEqual([w["hwnd"] for w in visible], [box.hwnd])
        left, top, right, bottom = box.rect()
        width, height = self.driver.screen_size()
        self.assertLessEqual(abs(left + right - width), 2)
        box.keys("{ENTER}")
        self.assertEqual(self.driver.wait_exit(), 0)

    def test_command_tail(self):
        for line, (message, icon) in COMMAND_LINES:
            with self.subTest(line=line):
                self.start(line)
                box = self.expect_box(message, icon)
                box.press("OK")
                self.assertEqual(self.driver.wait_exit(), 0)

    def test_any_answer_ends_with_code_0(self):
        for keys in ("{ENTER}", "{ESC}", "{SPACE}"):
            with self.subTest(keys=keys):
                self.start('"{exe}"')
                self.expect_box(*INCOMPLETE_BOX).keys(keys)
                self.assertEqual(self.driver.wait_exit(), 0)


# (Windows version, arguments, what start-up shows). Win32s (Windows 3.1) is
# refused after "-info" is answered and before the unfinished-file check;
# Windows NT 3.51 is no Win32s and goes on.
VERSIONS = [
    ("win31", "", (OLD_WINDOWS, "none")),
    ("win31", "-info", INFO_BOX),
    ("nt351", "", INCOMPLETE_BOX),
    ("win95", "", INCOMPLETE_BOX),
    ("nt40", "", INCOMPLETE_BOX),
    ("winxp", "", INCOMPLETE_BOX),
]


class WindowsVersionTest(sfxdriver.SessionTestCase):
    def test_versions(self):
        program = self.copy_program()
        for version, args, expected in VERSIONS:
            with self.subTest(version=version, args=args):
                sfxdriver.set_windows_version(version)
                self.driver.start(program, args)
                box = self.driver.wait_message_box(timeout=20)
                self.assertEqual(box.caption, PRODUCT_TITLE)
                self.assertEqual(box.owner_hwnd, 0)
                self.assertEqual((box.message, box.icon), expected)
                box.press("OK")
                self.assertEqual(self.driver.wait_exit(), 0)


if __name__ == "__main__":
    sfxdriver.main()
