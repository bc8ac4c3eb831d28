"""Spanned sets as a user meets them: the archive on three removable disks
in drive A:, the program started from disk 1, and the user changing disks
when the program asks.

A "disk" is a folder that build/mksfx writes with --disk-size, with its
label in .windows-label. Drive A: is a removable drive; the user changes the
disk with change_disk.exe (Wine's mount manager reads a drive's label only
when the drive is defined, so re-pointing the dosdevices link is not seen by
a running program), and presses the prompt's button. The program's windows
are unmanaged, as there is no window manager: Wine would otherwise wait
about two seconds for one each time a prompt goes away.

The disk size is chosen so that disk 1 ends inside the first local
signature, header or name, and disk 2 inside the data of the large file;
every cut is read across.
"""

import os
import shutil
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import sfxdriver  # noqa: E402
from sfxdriver import PRODUCT_TITLE  # noqa: E402
from test_dialog import CTL_FOLDER, CTL_METER, CTL_STATUS, CTL_UNZIP  # noqa: E402
from test_dialog import DialogTestCase  # noqa: E402

DRIVE = "A"
MARKER = b"KTQ\x01sfx\x02"
PROGRAM = "SETUP.EXE"
CHANGE_DISK = os.path.join(sfxdriver.WIN_BUILD, "change_disk.exe")
# The mount manager reads the new label at once; the user still takes a
# moment before pressing the button.
DISK_CHANGE_PAUSE = 0.5

FILES = {
    "first.txt": b"A file of the first folder level.\r\n",
    "big/random.bin": os.urandom(52000),
    "docs/notes.txt": b"Notes on the last disk.\r\n" * 20,
}
# Where disk 1's room ends in the set's stream, and how much of the stream
# disk 1 then holds. mksfx zips the folder in name order: the stream is the
# spanning signature, then the first entry, the folder "big/": its local
# signature at 4, its 26-byte header at 8 and its name at 34. A cut name
# goes to disk 2 with its whole header, so disk 1 ends one byte short of
# the header's end.
CUT_IN_SIGNATURE = (6, 6)
CUT_IN_HEADER = (18, 18)
CUT_IN_NAME = (36, 33)

INSERT_DISK = "Please insert disk %d in drive A:."
WRONG_LABEL = ("The disk in the drive appears to be\nmissing or has an incorrect label.\n"
               "Insert disk number %d.")
DONE = "3 file(s) unzipped successfully"
ABORT_RETRY_IGNORE = ("Abort", "Retry", "Ignore")


def put_disk(folder):
    """The user takes out the disk in A: and puts in FOLDER's (None: none)."""
    result = sfxdriver.run_wine([CHANGE_DISK, DRIVE, folder or "-"])
    if result.returncode != 0:
        raise sfxdriver.DriverError("change_disk failed: %r" % result.stderr[-300:])
    time.sleep(DISK_CHANGE_PAUSE)


class SpannedSetTest(DialogTestCase):
    def setUp(self):
        super().setUp()
        sfxdriver.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")
        self.source = os.path.join(self.scratch, "source")
        for relative, data in FILES.items():
            path = os.path.join(self.source, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        self.target = os.path.join(self.scratch, "out")

    def make_set(self, zip_volumes, cut=CUT_IN_HEADER):
        """Builds the set with disk 1's room ending at CUT; answers its disk
        folders, disk 1 first."""
        room, held = cut
        # The size of the program that carries nothing, from a set that fits
        # on one disk: its last section is one file alignment of padding.
        probe = os.path.join(self.scratch, "probe", PROGRAM)
        os.makedirs(os.path.dirname(probe))
        sfxdriver.make_sfx(probe, ["--overwrite", "--zip-volumes", "--disk-size", "10000000",
                                   probe, self.source])
        with open(os.path.join(os.path.dirname(probe), "disk1", PROGRAM), "rb") as f:
            program = f.read()
        program_size = len(program)
        if zip_volumes:
            # The .ZIP volume has the rest of the disk beside the program.
            options = ["--zip-volumes", "--disk-size", str(program_size + room)]
        else:
            # The .EXE volume is the program, whose last section then holds
            # the header strings and the stream up to the cut: strings of
            # all but the room, five of them with their NULs.
            info = "i" * (sfxdriver.pe_check.file_alignment(program) - room - 5)
            options = ["--info", info, "--disk-size", str(program_size)]

        output = os.path.join(self.scratch, "set", PROGRAM)
        os.makedirs(os.path.dirname(output))
        sfxdriver.make_sfx(output, ["--overwrite"] + options + [output, self.source])
        folder = os.path.dirname(output)
        disks = sorted((d for d in os.listdir(folder) if d.startswith("disk")),
                       key=lambda d: int(d[4:]))
        self.assertEqual(disks, ["disk1", "disk2", "disk3"])
        disks = [os.path.join(folder, d) for d in disks]
        for number, disk in enumerate(disks, 1):
            with open(os.path.join(disk, ".windows-label")) as f:
                self.assertEqual(f.read(), "PKBACK# %03d" % number)
        # Disk 1 holds the program and the stream up to the cut.
        if zip_volumes:
            self.assertEqual(os.path.getsize(os.path.join(disks[0], "SETUP.ZIP")), held)
        else:
            with open(os.path.join(disks[0], PROGRAM), "rb") as f:
                volume = f.read()
            archive_start = struct.unpack_from("<I", volume, volume.index(MARKER) + 12)[0]
            self.assertEqual((len(volume), len(volume) - archive_start), (program_size, held))
        return disks

    def open_from_disk1(self, disks):
        put_disk(disks[0])
        program = "%s:\\%s" % (DRIVE, PROGRAM)
        self.driver.start(program, cwd="%s:\\" % DRIVE)
        dialog = self.driver.wait_window(class_name="#32770", timeout=30)
        dialog.set_text(sfxdriver.wine_path(self.target), id=CTL_FOLDER)
        return dialog

    def expect_prompt(self, dialog, message, buttons=("OK", "Cancel"), icon="none"):
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual((box.caption, box.message, box.icon),
                         (PRODUCT_TITLE, message, icon))
        self.assertEqual([b.replace("&", "") for b in box.buttons], list(buttons))
        self.assertEqual(box.owner_hwnd, dialog.hwnd)
        return box

    def answer(self, box, button, disk=None, change=True):
        """Changes the disk (when told), then presses BUTTON."""
        if change:
            put_disk(disk)
        box.press(button)
        box.wait_gone()

    def expect_done(self, dialog):
        box = self.driver.wait_message_box(timeout=60)
        self.assertEqual(box.message, DONE)
        box.press("OK")
        box.wait_gone()
        self.assertEqual(self.controls(dialog)[CTL_STATUS]["text"], DONE)

    def assert_unzipped(self):
        for relative, data in FILES.items():
            with open(os.path.join(self.target, relative), "rb") as f:
                self.assertEqual(f.read(), data, relative)

    def run_changing_disks(self, dialog, disks, first_prompt):
        """One run from the Unzip button: the user puts in each disk asked
        for, starting with the prompt for disk FIRST_PROMPT."""
        dialog.press(id=CTL_UNZIP)
        for number in range(first_prompt, len(disks) + 1):
            box = self.expect_prompt(dialog, INSERT_DISK % number)
            if number == first_prompt:
                # The meter stands in the status line's place from the start.
                controls = self.controls(dialog)
                self.assertTrue(controls[CTL_METER]["visible"])
                self.assertFalse(controls[CTL_STATUS]["visible"])
            self.answer(box, "OK", disks[number - 1])
        self.expect_done(dialog)

    def unzip_twice(self, zip_volumes, cut):
        disks = self.make_set(zip_volumes, cut)
        dialog = self.open_from_disk1(disks)
        # Disk 1 is in the drive: the first run asks from disk 2 on.
        self.run_changing_disks(dialog, disks, 2)
        self.assert_unzipped()
        shutil.rmtree(self.target)
        # The second run starts again at disk 1, while disk 3 is in.
        self.run_changing_disks(dialog, disks, 1)
        self.assert_unzipped()
        self.close_dialog(dialog)

    def test_exe_volumes_unzip_twice(self):
        self.unzip_twice(zip_volumes=False, cut=CUT_IN_HEADER)

    def test_zip_volumes_unzip_twice(self):
        self.unzip_twice(zip_volumes=True, cut=CUT_IN_NAME)

    def test_wrong_disk_asks_again(self):
        disks = self.make_set(zip_volumes=False, cut=CUT_IN_SIGNATURE)
        dialog = self.open_from_disk1(disks)
        dialog.press(id=CTL_UNZIP)
        box = self.expect_prompt(dialog, INSERT_DISK % 2)
        self.answer(box, "OK", disks[2])            # disk 3 instead of disk 2
        box = self.expect_prompt(dialog, INSERT_DISK % 2)
        self.answer(box, "OK", disks[1])
        box = self.expect_prompt(dialog, INSERT_DISK % 3)
        self.answer(box, "OK", disks[2])
        self.expect_done(dialog)
        self.assert_unzipped()
        self.close_dialog(dialog)

    def test_cancel_ends_the_run_as_aborted(self):
        disks = self.make_set(zip_volumes=True)
        dialog = self.open_from_disk1(disks)
        dialog.press(id=CTL_UNZIP)
        box = self.expect_prompt(dialog, INSERT_DISK % 2)
        box.press("Cancel")
        # An aborted run ends the dialog, and with it the program; no
        # message of its own.
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)
        self.assertFalse(os.path.exists(os.path.join(self.target, "docs", "notes.txt")))

    def test_no_label_retry_then_ignore(self):
        disks = self.make_set(zip_volumes=False)
        unlabelled = os.path.join(self.scratch, "unlabelled")
        shutil.copytree(disks[1], unlabelled)
        os.remove(os.path.join(unlabelled, ".windows-label"))
        dialog = self.open_from_disk1(disks)
        dialog.press(id=CTL_UNZIP)
        box = self.expect_prompt(dialog, INSERT_DISK % 2)
        self.answer(box, "OK", None)                # the drive left empty
        wrong = (WRONG_LABEL % 2, ABORT_RETRY_IGNORE, "question")
        box = self.expect_prompt(dialog, *wrong)
        self.answer(box, "Retry", unlabelled)       # a disk without a label
        box = self.expect_prompt(dialog, *wrong)    # Retry read the drive again
        self.answer(box, "Ignore", change=False)    # take the disk as it is
        # Disk 3 is asked for while the unlabelled disk is still in.
        box = self.expect_prompt(dialog, WRONG_LABEL % 3, ABORT_RETRY_IGNORE, "question")
        self.answer(box, "Retry", disks[2])
        self.expect_done(dialog)
        self.assert_unzipped()
        self.close_dialog(dialog)

    def test_setup_asks_for_disk_1_before_the_dialog(self):
        disks = self.make_set(zip_volumes=True)
        program = "%s:\\%s" % (DRIVE, PROGRAM)
        # Started from disk 3 (its .ZIP volume only): disk 1 is asked for by
        # a box without an owner; Cancel ends the program.
        shutil.copyfile(os.path.join(disks[0], PROGRAM), os.path.join(disks[2], PROGRAM))
        put_disk(disks[2])
        self.driver.start(program, cwd="%s:\\" % DRIVE)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual((box.message, box.owner_hwnd), (INSERT_DISK % 1, 0))
        box.press("Cancel")
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)
        # Again: the user puts disk 1 in, and the dialog opens.
        self.driver.start(program, cwd="%s:\\" % DRIVE)
        box = self.driver.wait_message_box(timeout=30)
        self.assertEqual((box.message, box.owner_hwnd), (INSERT_DISK % 1, 0))
        self.answer(box, "OK", disks[0])
        dialog = self.driver.wait_window(class_name="#32770", timeout=30)
        self.close_dialog(dialog)

    def test_abort_at_the_label_prompt_ends_the_run(self):
        disks = self.make_set(zip_volumes=False)
        dialog = self.open_from_disk1(disks)
        dialog.press(id=CTL_UNZIP)
        box = self.expect_prompt(dialog, INSERT_DISK % 2)
        self.answer(box, "OK", None)
        box = self.expect_prompt(dialog, WRONG_LABEL % 2, ABORT_RETRY_IGNORE, "question")
        box.press("Abort")
        self.assertEqual(self.driver.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    sfxdriver.main()
