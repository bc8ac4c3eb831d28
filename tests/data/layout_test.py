#!/usr/bin/env python3
"""The packed message table and password dialog, inflated with zlib and read
field by field: every text, both dialog templates, the offsets, the limits."""
import os
import re
import struct
import unittest
import zlib

GENERATED = os.path.join(os.environ.get("OMBRIX_WIN_BUILD", "build/win"), "generated")

TEXTS = {
    0: "This is an incomplete self-extractor;\nplease re-create the file and try again.",
    1: "Please insert disk %d in drive %s.",
    2: "Please insert last disk of set in drive %s.",
    4: "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d.",
    5: "No password specified",
    6: "Incorrect password specified",
    7: "NOAUTO",
    8: "Setup",
    9: "AUTO",
    10: "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT",
    11: "Abort unzip operation?",
    13: "Unzip Aborted",
    16: "File %s already exists.  Overwrite file?",
    17: "No folder specified.",
    21: "%d file(s) unzipped successfully",
    22: "To unzip all files in %s to the specified folder press the Unzip button.",
    28: "Can't create output file: %s",
    29: "Unsupported compression method",
    30: "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error.",
    31: "Invalid ZIP header.  Possible cause: file transfer error.",
    32: 'Could not create "%s" - unzip operation cancelled.',
    34: "Unzipping %s",
    35: "Error writing to %s.  Possible cause: disk full.",
    36: "Error reading %s.  Possible cause: bad disk or file transfer error.",
    37: "I/O error on file.  Possible cause: file transfer error.",
    38: 'To unzip all files in %s press the "Unzip" button. Files will be unzipped to the folder '
        'specified in the "Unzip To Folder" field. This folder will be created if it does not '
        'exist.\n\nYou can also unzip this file with a standard zip utility like Ombrix or PKUNZIP.',
    39: "Zip file is damaged, truncated, or has been changed since it was created.   If you "
        "downloaded this file, try downloading again.",
    45: "Drive %s is not a valid drive, unzip operation cancelled.",
    48: "Unzip to Folder:",
    49: "TEMP",
    50: "Zip contains filenames longer than are allowed by\nWindows. Ombrix Self-Extractor cannot "
        "process this\nZip file.",
    51: "this self-extractor file",
}
MSG_NO_ARCHIVER, MSG_ABOUT, MSG_MAIN_DIALOG = 27, 43, 52

BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82

MAIN_HEADER = (0x90C800C4, 12, 94, 23, 230, 114, "", 8, "MS Sans Serif")
MAIN_ITEMS = [
    (101, STATIC, 0x50020080, 6, 6, 162, 24, ""),
    (105, STATIC, 0x50020000, 6, 32, 74, 8, "Unzip to &folder: "),
    (106, EDIT, 0x50810080, 6, 40, 108, 12, ""),
    (115, BUTTON, 0x50010000, 118, 39, 50, 14, "&Browse..."),
    (102, BUTTON, 0x50010003, 6, 56, 161, 10, "&Overwrite files without prompting"),
    (1, BUTTON, 0x50010001, 174, 6, 50, 14, "&Unzip"),
    (113, BUTTON, 0x50010000, 174, 24, 50, 14, "Run &Ombrix"),
    (2, BUTTON, 0x50010000, 174, 42, 50, 14, "&Close"),
    (112, BUTTON, 0x50010000, 174, 60, 50, 14, "&About"),
    (104, BUTTON, 0x50010000, 174, 78, 50, 14, "&Help"),
    (109, STATIC, 0x50020081, 0, 101, 230, 8, ""),
    (201, "meter", 0x50800000, 6, 98, 218, 12, ""),
]
PASSWORD_HEADER = (0x90C800C4, 4, 71, 71, 186, 76, "Ombrix Self-Extractor - Password", 8,
                   "MS Sans Serif")
PASSWORD_ITEMS = [
    (401, STATIC, 0x50020000, 6, 6, 174, 24,
     "This self-extracting Zip file is password protected.\n\nPlease type the &password:"),
    (402, EDIT, 0x508100A0, 6, 38, 174, 12, ""),
    (1, BUTTON, 0x50010001, 35, 56, 50, 14, "OK"),
    (2, BUTTON, 0x50010000, 101, 56, 50, 14, "Cancel"),
]


def read(name):
    with open(os.path.join(GENERATED, name), "rb") as f:
        return f.read()


def inflate(packed):
    d = zlib.decompressobj(-15)
    out = d.decompress(packed) + d.flush()
    assert d.eof and not d.unused_data, "stream does not end where its data ends"
    return out


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def word(self):
        (v,) = struct.unpack_from("<H", self.data, self.at)
        self.at += 2
        return v

    def dword(self):
        (v,) = struct.unpack_from("<I", self.data, self.at)
        self.at += 4
        return v

    def text(self):
        chars = []
        while (c := self.word()) != 0:
            chars.append(chr(c))
        return "".join(chars)

    def class_or_text(self):
        first = struct.unpack_from("<H", self.data, self.at)[0]
        if first == 0xFFFF:
            self.at += 2
            return self.word()
        return self.text()


def parse_template(data):
    """DLGTEMPLATE and its DLGITEMTEMPLATEs; answers (header, items, end)."""
    r = Reader(data)
    style, ex_style, count = r.dword(), r.dword(), r.word()
    x, y, cx, cy = r.word(), r.word(), r.word(), r.word()
    assert ex_style == 0
    assert r.word() == 0, "menu"
    assert r.word() == 0, "class"
    title = r.text()
    points = r.word()
    face = r.text()
    header = (style, count, x, y, cx, cy, title, points, face)
    items = []
    for _ in range(count):
        r.at = (r.at + 3) & ~3
        item_style, item_ex = r.dword(), r.dword()
        ix, iy, icx, icy, ident = r.word(), r.word(), r.word(), r.word(), r.word()
        assert item_ex == 0
        cls = r.class_or_text()
        text = r.text()
        assert r.word() == 0, "creation data"
        items.append((ident, cls, item_style, ix, iy, icx, icy, text))
    return header, items, r.at


def message_table():
    table = inflate(read("message_table.deflate"))
    header = read("packed_data.h").decode()
    source = read("packed_data.cpp").decode()
    body = source.split("MessageOffsets[SIZE_MESSAGE_OFFSETS] = {")[1].split("}")[0]
    offsets = [int(v) for v in re.findall(r"\d+", body)]
    return table, offsets, header


class MessageTableTest(unittest.TestCase):
    def setUp(self):
        self.table, self.offsets, self.header = message_table()

    def text(self, index):
        start = self.offsets[index]
        return self.table[start:self.table.index(b"\0", start)].decode("cp437")

    def test_every_listed_text_is_exact(self):
        for index, text in TEXTS.items():
            with self.subTest(index=index):
                self.assertEqual(self.text(index), text)

    def test_own_texts_have_no_placeholder(self):
        for index in (MSG_NO_ARCHIVER, MSG_ABOUT):
            text = self.text(index)
            self.assertTrue(text)
            self.assertNotIn("%", text)
        self.assertIn("Ombrix", self.text(MSG_NO_ARCHIVER))
        self.assertIn("not installed", self.text(MSG_NO_ARCHIVER))
        self.assertIn("Ombrix Self-Extractor", self.text(MSG_ABOUT))

    def test_offsets_run_back_to_back_to_the_template(self):
        self.assertEqual(len(self.offsets), 53)
        self.assertEqual(self.offsets[0], 0)
        for index in range(52):
            start = self.offsets[index]
            self.assertEqual(self.table.index(b"\0", start) + 1, self.offsets[index + 1])
        self.assertEqual(self.table, read("message_table.bin"))

    def test_limits(self):
        text_length = self.offsets[MSG_MAIN_DIALOG]
        self.assertLessEqual(len(self.table), 5617)
        self.assertLessEqual(text_length, 5619 - 1024)
        self.assertIn(f"SIZE_MESSAGE_TEXT = {text_length},", self.header)
        packed = read("message_table.deflate")
        self.assertIn(f"SIZE_PACKED_MESSAGE_TABLE = {len(packed)},", self.header)

    def test_main_dialog_template(self):
        template = self.table[self.offsets[MSG_MAIN_DIALOG]:]
        header, items, end = parse_template(template)
        self.assertEqual(header, MAIN_HEADER)
        self.assertEqual(items, MAIN_ITEMS)
        self.assertEqual(end, len(template))
        self.assertLessEqual(len(template), 1024)


class PasswordDialogTest(unittest.TestCase):
    def test_template(self):
        packed = read("password_dialog.deflate")
        template = inflate(packed)
        self.assertEqual(len(template), 414)
        header, items, end = parse_template(template)
        self.assertEqual(header, PASSWORD_HEADER)
        self.assertEqual(items, PASSWORD_ITEMS)
        self.assertEqual(end, 406)
        self.assertEqual(template[406:], bytes(8))
        source = read("packed_data.h").decode()
        self.assertIn(f"SIZE_PACKED_PASSWORD_DIALOG = {len(packed)},", source)


class PackedFormTest(unittest.TestCase):
    def test_no_signature_or_marker_in_packed_streams(self):
        forbidden = [b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK00", b"PK\x07\x08",
                     b"KTQ\x01sfx\x02"]
        for name in ("message_table.deflate", "password_dialog.deflate"):
            data = read(name)
            for pattern in forbidden:
                self.assertNotIn(pattern, data, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
