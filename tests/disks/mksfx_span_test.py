#!/usr/bin/env python3
"""mksfx --disk-size: the disk folders, their labels and the program's
configuration, and the volumes read back as the extractor reads them, for
every place where disk 1 may end in the first records and for places in the
data and the central directory.

The reader below follows the extractor's rules for a spanned set: a
signature and a local header are read whole, and a short read asks for the
next disk and reads the piece again from its first byte; an entry's name is
read with no disk change; the extra field and a data descriptor are passed
over by seeking, which is not carried onto the next disk; an entry's data
goes on at the next disk's first byte; unknown signatures are passed over;
the walk ends at the first central header.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import pe_check  # noqa: E402

BUILD = os.environ.get("OMBRIX_BUILD", "build")
MKSFX = os.path.join(BUILD, "mksfx")
MARKER = b"KTQ\x01sfx\x02"
OPT_SPANNED = 0x1000
OPT_EXE_VOLUMES = 0x8000

SIG_LOCAL = b"PK\x03\x04"
SIG_CENTRAL = b"PK\x01\x02"
SIG_SPAN = b"PK\x07\x08"
SIZE_CHUNK = 2048


class ReadError(Exception):
    pass


class SpannedReader:
    """The volumes of a set, read strictly one after another."""

    def __init__(self, volumes, start):
        self.volumes = volumes
        self.disk = 0
        self.pos = start
        self.disks_asked = []

    def next_disk(self):
        self.disk += 1
        if self.disk >= len(self.volumes):
            raise ReadError("no disk %d" % (self.disk + 1))
        self.disks_asked.append(self.disk + 1)
        self.pos = 0

    def read(self, count):
        volume = self.volumes[self.disk]
        got = volume[self.pos:self.pos + count]
        self.pos += len(got)
        return got

    def read_whole(self, count):
        """A signature or a local header: read again on the next disk when short."""
        got = self.read(count)
        if len(got) < count:
            self.next_disk()
            got = self.read(count)
            if len(got) < count:
                raise ReadError("short record on disk %d" % (self.disk + 1))
        return got

    def read_here(self, count):
        """A name: no disk change."""
        got = self.read(count)
        if len(got) < count:
            raise ReadError("short name on disk %d" % (self.disk + 1))
        return got

    def seek(self, count):
        self.pos += count

    def read_data(self, size):
        """The byte source: refills of at most 2,048 bytes."""
        data = b""
        while size > 0:
            want = min(size, SIZE_CHUNK)
            got = self.read(want)
            if len(got) < want:
                self.next_disk()
                if not got:
                    got = self.read(want)
                    if not got:
                        break
            data += got
            size -= len(got)
        return data

    def walk(self):
        """{name: raw data} of every local record, in order."""
        entries = {}
        while True:
            signature = self.read_whole(4)
            if signature == SIG_CENTRAL:
                return entries
            if signature != SIG_LOCAL:
                continue  # the spanning signature, or what a lost seek left
            header = self.read_whole(26)
            flags, compressed, name_length, extra_length = (
                struct.unpack_from("<H", header, 2)[0], struct.unpack_from("<I", header, 14)[0],
                *struct.unpack_from("<HH", header, 22))
            uncompressed = struct.unpack_from("<I", header, 18)[0]
            name = self.read_here(name_length).decode("cp437")
            self.seek(extra_length)
            if name.endswith("/"):
                if uncompressed == 0 and compressed != 0:
                    self.seek(compressed)
                entries[name] = b""
            else:
                entries[name] = self.read_data(compressed)
            if flags & 0x8:
                self.seek(16)


def config_block(data):
    at = data.index(MARKER)
    names = "StubCrc ArchiveStart HeaderStringsOffset EndRecordOffset TotalSize OptionFlags"
    return dict(zip(names.split(), struct.unpack_from("<IIIIII", data, at + 8)))


class SpannedSetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="mksfx-span-")
        source = os.path.join(cls.scratch, "source")
        os.makedirs(os.path.join(source, "docs", "deep"))
        files = {
            "a.txt": b"short\r\n",
            "docs/readme.txt": b"Read me.\r\n" * 300,
            "docs/deep/noise.bin": random.Random(7).randbytes(9000),
            "z-last.txt": b"",
        }
        for relative, data in files.items():
            with open(os.path.join(source, relative), "wb") as f:
                f.write(data)
        cls.source = source
        # The reference: the same folder as a single file, read by zipfile.
        single = os.path.join(cls.scratch, "single.exe")
        subprocess.run([MKSFX, single, source], check=True, capture_output=True)
        pe_check.check_build(single, [])
        with zipfile.ZipFile(single) as archive:
            cls.expected = {}
            for info in archive.infolist():
                with open(single, "rb") as f:
                    f.seek(info.header_offset + 26)
                    name_length, extra_length = struct.unpack("<HH", f.read(4))
                    f.seek(info.header_offset + 30 + name_length + extra_length)
                    cls.expected[info.filename] = f.read(info.compress_size)
        # The program that carries nothing: its last section is one file
        # alignment of padding. Disk 1 of a set of .EXE volumes holds that
        # much of the header strings and the stream in its place.
        cls.program_size = cls.build(cls, "probe", 10_000_000, zip_volumes=True)[0][0]
        with open(os.path.join(cls.scratch, "probe", "disk1", "SETUP.EXE"), "rb") as f:
            cls.alignment = pe_check.file_alignment(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def build(self, name, disk_size, zip_volumes=False, extra=()):
        """Builds a set; answers (program size, [volume bytes...], [labels...],
        configuration)."""
        output = os.path.join(self.scratch, name, "SETUP.EXE")
        os.makedirs(os.path.dirname(output), exist_ok=True)
        args = ["--disk-size", str(disk_size)] + (["--zip-volumes"] if zip_volumes else [])
        args += list(extra)
        subprocess.run([MKSFX] + args + [output, self.source], check=True, capture_output=True)
        pe_check.check_build(output, args)
        folder = os.path.dirname(output)
        disks = sorted((d for d in os.listdir(folder) if d.startswith("disk")),
                       key=lambda d: int(d[4:]))
        volumes, labels = [], []
        volume_name = "SETUP.ZIP" if zip_volumes else "SETUP.EXE"
        for disk in disks:
            with open(os.path.join(folder, disk, ".windows-label")) as f:
                labels.append(f.read())
            with open(os.path.join(folder, disk, volume_name), "rb") as f:
                volumes.append(f.read())
        with open(os.path.join(folder, "disk1", "SETUP.EXE"), "rb") as f:
            program = f.read()
        config = config_block(program)
        size = len(program) if zip_volumes else config["ArchiveStart"]
        return (size, volumes), labels, config

    def read_back(self, volumes, config, zip_volumes):
        start = 0 if zip_volumes else config["ArchiveStart"]
        return SpannedReader(volumes, start).walk()

    def test_folders_labels_and_configuration(self):
        for zip_volumes in (False, True):
            with self.subTest(zip_volumes=zip_volumes):
                disk_size = self.program_size + 4000
                (size, volumes), labels, config = self.build(
                    "layout-%d" % zip_volumes, disk_size, zip_volumes)
                self.assertEqual(len(volumes), 2)
                self.assertEqual(labels, ["PKBACK# %03d" % n for n in range(1, len(volumes) + 1)])
                flags = OPT_SPANNED | (0 if zip_volumes else OPT_EXE_VOLUMES)
                self.assertEqual(config["OptionFlags"] & (OPT_SPANNED | OPT_EXE_VOLUMES), flags)
                self.assertEqual(config["EndRecordOffset"], 0)
                self.assertEqual(config["TotalSize"], 9000 + 3000 + 7)
                first = volumes[0] if zip_volumes else volumes[0][config["ArchiveStart"]:]
                self.assertEqual(first[:4], SIG_SPAN)
                self.assertLessEqual(len(first) + size, disk_size)
                for volume in volumes[1:]:
                    self.assertLessEqual(len(volume), disk_size)
                self.assertEqual(self.read_back(volumes, config, zip_volumes), self.expected)

    def test_every_cut_in_the_first_records_reads_back(self):
        # Disk 1's room ends at every byte of the first three records (a
        # folder, a file and a folder, each with its signature, header and
        # name) and the rest of the set needs a few more disks. The .EXE
        # volume's last section is one file alignment: header strings take
        # all of it but the room.
        for room in range(1, 140):
            with self.subTest(room=room):
                info = "i" * (self.alignment - room - 5)  # five strings, five NULs
                (_, volumes), _, config = self.build("cut", self.program_size,
                                                     extra=["--info", info])
                self.assertEqual(len(volumes[0]), self.program_size)
                self.assertLessEqual(len(volumes[0]) - config["ArchiveStart"], room)
                self.assertEqual(self.read_back(volumes, config, False), self.expected)

    def test_cuts_in_the_data_and_the_central_directory(self):
        for disk_size in range(self.program_size + 1500, self.program_size + 9000, 397):
            for zip_volumes in (False, True):
                with self.subTest(disk_size=disk_size, zip_volumes=zip_volumes):
                    (_, volumes), _, config = self.build("data", disk_size, zip_volumes)
                    self.assertEqual(self.read_back(volumes, config, zip_volumes),
                                     self.expected)

    def test_refusals(self):
        for args, message in (
                (["--disk-size", "0"], "--disk-size: a disk holds at least one byte"),
                (["--disk-size", "1000"], "the program takes"),
                (["--disk-size", str(self.program_size - 1)], "the program takes"),
                (["--zip-volumes", "--disk-size", str(self.program_size)],
                 "the program takes")):
            with self.subTest(args=args):
                output = os.path.join(self.scratch, "refused", "SETUP.EXE")
                os.makedirs(os.path.dirname(output), exist_ok=True)
                result = subprocess.run([MKSFX] + args + [output, self.source],
                                        capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.scratch, "refused", "disk1")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
