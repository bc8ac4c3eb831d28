"""The finished programs that the tests build, checked as a Windows loader
and the extractor read them, independently of the builder's own code.

check_build(output, args) checks what one `mksfx ARGS` wrote: OUTPUT, or for
a spanned set (--disk-size) the programs on disk 1 (its .EXE volume, or the
program beside its .ZIP volume; later disks hold no program). Every test
that builds finished files calls it right after mksfx succeeds.

What is checked:
- the PE32 headers the extractor relies on (an x86 image with the standard
  224-byte optional header, so its section table is at e_lfanew + 248);
- the section table: sections in order and adjacent in memory, none of size
  0, raw data aligned and inside the file, SizeOfImage the end of the last
  section in memory;
- the last section is `_ombrix_` with its characteristics, holds the header
  strings and the archive (ArchiveStart), and ends at the file's end;
- the check values: StubCrc, when nonzero, is the CRC-32 of its range (from
  offset 0, or from the section table under OPT_CRC_AFTER_HEADERS, up to
  ArchiveStart, StubCrc counted as zero); the optional header's CheckSum is
  0 or the file's PE checksum; ExpectedEntryPoint is the entry point.
  A check value that the build overrode on purpose (--stub-crc,
  --entry-point) is not compared.
"""
import os
import struct
import zlib

MARKER = b"KTQ\x01sfx\x02"
CARRIER_NAME = b"_ombrix_"
# Initialised data, discardable, executable, readable, writable.
CARRIER_CHARACTERISTICS = 0x00000040 | 0x02000000 | 0x20000000 | 0x40000000 | 0x80000000
OPT_CRC_AFTER_HEADERS = 0x800
SIZE_NT_HEADERS = 248
SIZE_SECTION_HEADER = 40
NT_CHECKSUM = 88           # the optional header's CheckSum, from the NT headers
CONFIG_STUB_CRC = 8
CONFIG_ENTRY_POINT = 54


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def nt_headers(data):
    return struct.unpack_from("<I", data, 0x3C)[0]


def file_alignment(data):
    return struct.unpack_from("<I", data, nt_headers(data) + 60)[0]


def pe_checksum(data):
    """The PE checksum: the 16-bit one's-complement sum of the file's words,
    CheckSum itself counted as zero, plus the file's length."""
    words = bytearray(data)
    field = nt_headers(data) + NT_CHECKSUM
    words[field:field + 4] = bytes(4)
    if len(words) % 2:
        words.append(0)
    total = sum(struct.unpack("<%dH" % (len(words) // 2), words))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def problems(data, overridden=()):
    """What is wrong with the finished program DATA, as a list of lines."""
    found = []
    if data[:2] != b"MZ" or len(data) < 64:
        return ["no DOS header"]
    nt = nt_headers(data)
    if data[nt:nt + 4] != b"PE\0\0":
        return ["no PE signature at e_lfanew"]
    machine, count = struct.unpack_from("<HH", data, nt + 4)
    optional_size = struct.unpack_from("<H", data, nt + 20)[0]
    magic = struct.unpack_from("<H", data, nt + 24)[0]
    if (machine, optional_size, magic) != (0x14C, 224, 0x10B):
        return ["not a PE32 x86 image with a 224-byte optional header"]
    entry_point = struct.unpack_from("<I", data, nt + 40)[0]
    section_alignment, file_align = struct.unpack_from("<II", data, nt + 56)
    image_size, headers_size, checksum = struct.unpack_from("<III", data, nt + 80)
    table = nt + SIZE_NT_HEADERS
    if headers_size % file_align or headers_size < table + count * SIZE_SECTION_HEADER:
        found.append("SizeOfHeaders %#x does not cover the section table" % headers_size)

    sections = []
    for index in range(count):
        header = table + index * SIZE_SECTION_HEADER
        name = data[header:header + 8]
        virtual_size, address, raw_size, raw_pointer = struct.unpack_from(
            "<IIII", data, header + 8)
        characteristics = struct.unpack_from("<I", data, header + 36)[0]
        sections.append((name, virtual_size, address, raw_size, raw_pointer, characteristics))
    expected_address = align(headers_size, section_alignment)
    for name, virtual_size, address, raw_size, raw_pointer, _ in sections:
        label = name.rstrip(b"\0").decode("latin-1")
        extent = virtual_size or raw_size
        if extent == 0:
            found.append("section %s has size 0" % label)
        if address != expected_address:
            found.append("section %s at %#x, not at %#x where the one before ends"
                         % (label, address, expected_address))
        expected_address = align(address + extent, section_alignment)
        if raw_size % file_align or (raw_size and raw_pointer % file_align):
            found.append("section %s: raw data not aligned to %#x" % (label, file_align))
        if raw_size and (raw_pointer < headers_size or raw_pointer + raw_size > len(data)):
            found.append("section %s: raw data %#x+%#x outside the file"
                         % (label, raw_pointer, raw_size))
    if image_size != expected_address:
        found.append("SizeOfImage %#x, the sections end at %#x" % (image_size, expected_address))
    placed = sorted((s[4], s[4] + s[3]) for s in sections if s[3])
    for (_, end), (start, _) in zip(placed, placed[1:]):
        if start < end:
            found.append("raw data of two sections overlap at %#x" % start)

    name, virtual_size, _, raw_size, raw_pointer, characteristics = sections[-1]
    if name != CARRIER_NAME:
        return found + ["the last section is %r, not _ombrix_" % name]
    if characteristics != CARRIER_CHARACTERISTICS:
        found.append("_ombrix_ has characteristics %#x" % characteristics)
    if raw_pointer + raw_size != len(data):
        found.append("_ombrix_ ends at %#x, the file at %#x" % (raw_pointer + raw_size, len(data)))
    if virtual_size < raw_size:
        found.append("_ombrix_ maps %#x of its %#x bytes" % (virtual_size, raw_size))

    block = data.find(MARKER)
    if block < 0:
        return found + ["no configuration block"]
    stub_crc, archive_start, header_strings = struct.unpack_from("<III", data, block + 8)
    flags = struct.unpack_from("<I", data, block + 28)[0]
    if not raw_pointer <= archive_start <= len(data):
        found.append("ArchiveStart %#x outside _ombrix_" % archive_start)
    if header_strings and not raw_pointer <= header_strings <= archive_start:
        found.append("the header strings at %#x lie outside _ombrix_" % header_strings)
    if stub_crc and "--stub-crc" not in overridden:
        start = table if flags & OPT_CRC_AFTER_HEADERS else 0
        covered = bytearray(data[:archive_start])
        covered[block + CONFIG_STUB_CRC:block + CONFIG_STUB_CRC + 4] = bytes(4)
        if zlib.crc32(covered[start:]) != stub_crc:
            found.append("StubCrc %08x does not match its range" % stub_crc)
    if checksum not in (0, pe_checksum(data)):
        found.append("CheckSum %#x is neither 0 nor the file's (%#x)"
                     % (checksum, pe_checksum(data)))
    expected_entry = struct.unpack_from("<I", data, block + CONFIG_ENTRY_POINT)[0]
    if expected_entry != entry_point and "--entry-point" not in overridden:
        found.append("ExpectedEntryPoint %#x, the entry point is %#x"
                     % (expected_entry, entry_point))
    return found


def built_programs(output, args):
    """The programs that `mksfx ARGS` wrote for OUTPUT."""
    if not any(a == "--disk-size" or a.startswith("--disk-size=") for a in args):
        return [output]
    disk1 = os.path.join(os.path.dirname(output) or ".", "disk1")
    programs = []
    for name in sorted(os.listdir(disk1)):
        with open(os.path.join(disk1, name), "rb") as f:
            if f.read(2) == b"MZ":
                programs.append(os.path.join(disk1, name))
    return programs


def check_build(output, args):
    """Raises AssertionError naming every fault of the programs that
    `mksfx ARGS` wrote for OUTPUT."""
    args = [os.fsdecode(a) for a in args]
    output = os.fsdecode(output)
    overridden = {a.split("=")[0] for a in args if a in ("--stub-crc", "--entry-point")
                  or a.startswith(("--stub-crc=", "--entry-point="))}
    programs = built_programs(output, args)
    if not programs:
        raise AssertionError("mksfx %s wrote no program" % " ".join(args))
    for path in programs:
        with open(path, "rb") as f:
            found = problems(f.read(), overridden)
        if found:
            raise AssertionError("%s: %s" % (path, "; ".join(found)))
