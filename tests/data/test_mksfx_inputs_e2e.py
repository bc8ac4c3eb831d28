"""ZIP inputs that the builder makes right for the extractor, unzipped by
the finished file itself under Wine in automatic mode (`/auto "Z:\\..."`):
archives written as streams by Info-ZIP's zip and by Python's zipfile, and
UTF-8 names, from a folder, from a ZIP archive that flags them and from one
that Info-ZIP's zip wrote on Linux, unflagged, which must arrive spelled
right under code page 1252 (Wine writes the ANSI names back in UTF-8 on the
Linux side)."""

import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
sys.path.insert(0, HERE)
import sfxdriver  # noqa: E402
from mksfx_test import (STREAMED_CONTENTS, info_zip, python_streamed,  # noqa: E402
                        unsigned_descriptors, write_tree)

NAMED_CONTENTS = {
    "Größe.txt": b"size\r\n",
    "Ordner ä/naïve café.txt": b"caf\xc3\xa9 " * 500,
}
INFO_ZIP_CONTENTS = {
    "café.txt": b"caf\xc3\xa9\r\n",
    "Größe.txt": b"size\r\n" * 300,
}


class InputsE2E(sfxdriver.SessionTestCase):

    def write(self, name, data):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def tree(self, name, files):
        top = os.path.join(self.scratch, name)
        write_tree(top, files)
        return top

    def flagged_zip(self):
        path = os.path.join(self.scratch, "flagged.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, content in NAMED_CONTENTS.items():
                z.writestr(name, content)
        with zipfile.ZipFile(path) as z:
            assert all(i.flag_bits & 0x800 for i in z.infolist())
        return path

    def unzipped(self, folder):
        found = {}
        for top, dirs, files in os.walk(folder):
            for name in files:
                full = os.path.join(top, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, folder)] = f.read()
        return found

    def test_finished_files_unzip_every_entry(self):
        streamed = lambda: self.tree("streamed", STREAMED_CONTENTS)  # noqa: E731
        archive = lambda name: os.path.join(self.scratch, name)  # noqa: E731
        cases = [
            ("zip -fd", lambda: info_zip(streamed(), archive("fd.zip"), "-fd"),
             STREAMED_CONTENTS),
            ("zip -0 -fd", lambda: info_zip(streamed(), archive("fd0.zip"), "-0", "-fd"),
             STREAMED_CONTENTS),
            ("zip to a pipe", lambda: info_zip(streamed(), archive("pipe.zip"), pipe=True),
             STREAMED_CONTENTS),
            ("zipfile to a pipe", lambda: self.write("py.zip", python_streamed()),
             STREAMED_CONTENTS),
            ("descriptors without signature",
             lambda: self.write("unsigned.zip", unsigned_descriptors(python_streamed())),
             STREAMED_CONTENTS),
            ("UTF-8 names from a folder", lambda: self.tree("named", NAMED_CONTENTS),
             NAMED_CONTENTS),
            ("UTF-8 names flagged in a ZIP archive", self.flagged_zip, NAMED_CONTENTS),
            ("UTF-8 names unflagged, from Info-ZIP's zip",
             lambda: info_zip(self.tree("info-zip", INFO_ZIP_CONTENTS), archive("names.zip")),
             INFO_ZIP_CONTENTS),
        ]
        for i, (what, make, contents) in enumerate(cases):
            with self.subTest(what):
                program = os.path.join(self.scratch, "setup%d.exe" % i)
                sfxdriver.make_sfx(program, [program, make()])
                target = os.path.join(self.scratch, "out%d" % i)
                self.driver.start(program, '/auto "%s"' % sfxdriver.wine_path(target),
                                  cwd=self.scratch)
                # Any message box would keep the program from ending.
                self.assertEqual(self.driver.wait_exit(timeout=60), 0, self.driver.windows())
                self.assertEqual(self.unzipped(target),
                                 {name.replace("/", os.sep): content
                                  for name, content in contents.items()})


if __name__ == "__main__":
    sfxdriver.main()
