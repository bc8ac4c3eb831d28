"""The traditional ZIP encryption's password test, written apart from the
program's, for the tests: whether a password fits an entry's encryption
header."""
import binascii
import struct


def _crc_step(crc, byte):
    return binascii.crc32(bytes([byte]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def decrypted_header(password, header):
    """The 12-byte encryption `header` decrypted with `password` (bytes)."""
    k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890

    def update(b):
        nonlocal k0, k1, k2
        k0 = _crc_step(k0, b)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = _crc_step(k2, k1 >> 24)

    for b in password:
        update(b)
    out = bytearray()
    for c in header:
        t = (k2 | 2) & 0xFFFF
        p = c ^ (((t * (t ^ 1)) & 0xFFFF) >> 8)
        out.append(p)
        update(p)
    return bytes(out)


def encrypted_entries(raw):
    """(name, flags, check byte, 12-byte header) of each encrypted entry, in
    the order of the local headers of the ZIP archive held in `raw`."""
    entries = []
    at = raw.find(b"PK\x03\x04")
    while at >= 0 and raw[at:at + 4] == b"PK\x03\x04":
        (flags, _, dos_time, _, crc, size, _, name_length,
         extra_length) = struct.unpack_from("<HHHHIIIHH", raw, at + 6)
        data = at + 30 + name_length + extra_length
        name = raw[at + 30:at + 30 + name_length].decode("latin-1")
        if flags & 1:
            check = (dos_time >> 8) if flags & 8 else (crc >> 24)
            entries.append((name, flags, check, raw[data:data + 12]))
        at = data + size + (16 if flags & 8 else 0)
    return entries


def password_fits(password, entry):
    _, _, check, header = entry
    return decrypted_header(password, header)[11] == check
