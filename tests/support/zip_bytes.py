"""ZIP archives built byte by byte, for entries that no ZIP tool writes:
names of any bytes, chosen flags, fields and sizes, records that disagree."""

import struct
import zlib


class Entry:
    def __init__(self, name, content=b"", method=0, flags=0, time_=0x6000, date=0x5A21,
                 crc=None, data=None, csize=None, usize=None, descriptor=False, extra=b""):
        self.name = name if isinstance(name, bytes) else name.encode("cp1252")
        self.content = content
        if data is None:
            if method == 8:
                packer = zlib.compressobj(9, zlib.DEFLATED, -15)
                data = packer.compress(content) + packer.flush()
            else:
                data = content
        self.data = data
        self.method = method
        self.flags = flags
        self.time = time_
        self.date = date
        self.crc = zlib.crc32(content) if crc is None else crc
        self.csize = len(data) if csize is None else csize
        self.usize = len(content) if usize is None else usize
        self.descriptor = descriptor
        self.extra = extra  # in both headers


def build_zip(entries, comment=b"", lead=b"", central_names=None):
    """A ZIP archive whose central directory and end record are consistent,
    so that mksfx takes it; `lead` goes in front of the first local header."""
    out = bytearray(lead)
    offsets = []
    for e in entries:
        offsets.append(len(out))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e.flags, e.method, e.time, e.date,
                           e.crc, e.csize, e.usize, len(e.name), len(e.extra))
        out += e.name + e.extra + e.data
        if e.descriptor:
            out += struct.pack("<IIII", 0x08074B50, e.crc, e.csize, e.usize)
    start = len(out)
    names = central_names or [e.name for e in entries]
    for e, offset, name in zip(entries, offsets, names):
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, e.flags, e.method, e.time,
                           e.date, e.crc, e.csize, e.usize, len(name), len(e.extra), 0, 0, 0, 0,
                           offset)
        out += name + e.extra
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                       len(out) - start, start, len(comment)) + comment
    return bytes(out)
