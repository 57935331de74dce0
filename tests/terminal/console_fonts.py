#!/usr/bin/env python3
"""The characters of standard input that a Linux console font lacks, by the font's own Unicode
table (Debian's console fonts, package console-setup-linux, /usr/share/consolefonts).

  console_fonts.py FONT...      (names such as Lat15-Fixed16, without .psf.gz)

Prints each character missing from a font as 'FONT U+XXXX', exit code 1 if any, 2 when a font
is not installed. Reads PSF 1 and PSF 2 fonts; standard library only."""

import gzip
import struct
import sys
from pathlib import Path

FOLDER = Path("/usr/share/consolefonts")


def psf1_table(data):
    mode, size = data[2], data[3]
    if not mode & 0x02:
        return None
    count = 512 if mode & 0x01 else 256
    table = data[4 + count * size:]
    codes = set()
    sequence = False
    for (value,) in struct.iter_unpack("<H", table[:len(table) // 2 * 2]):
        if value == 0xFFFF:
            sequence = False
        elif value == 0xFFFE:
            sequence = True  # the rest of this glyph's entries are sequences of several codes
        elif not sequence:
            codes.add(value)
    return codes


def psf2_table(data):
    header_size, flags, count, size = struct.unpack("<IIII", data[8:24])
    if not flags & 0x01:
        return None
    codes = set()
    for entry in data[header_size + count * size:].split(b"\xff"):
        single = entry.split(b"\xfe")[0]
        codes.update(ord(c) for c in single.decode("utf-8"))
    return codes


def unicode_table(name):
    data = gzip.decompress((FOLDER / (name + ".psf.gz")).read_bytes())
    if data[:2] == b"\x36\x04":
        return psf1_table(data)
    if data[:4] == b"\x72\xb5\x4a\x86":
        return psf2_table(data)
    return None


def main(argv):
    wanted = sorted(set(sys.stdin.read()) - {"\n"})
    missing = 0
    for name in argv[1:]:
        if not (FOLDER / (name + ".psf.gz")).exists():
            print("%s is not installed in %s (Debian console-setup-linux)" % (name, FOLDER))
            return 2
        table = unicode_table(name)
        if table is None:
            print("%s has no Unicode table" % name)
            return 2
        for c in wanted:
            if ord(c) not in table:
                print("%s U+%04X" % (name, ord(c)))
                missing += 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
