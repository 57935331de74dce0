#!/usr/bin/env python3
"""Damaged boot floppies on QEMU: each medium of the table must end with its own line and the
restart line below it (no empty row between, the loading line above), and the layer's trace must
name the same stop.

  damaged_media.py IMAGE WORK

IMAGE is the built VELDRNX.IMG; each case is a copy of it, damaged as a bad write, a bad disk or a
careless copy would damage it, in WORK. The damage is done here from FAT12's own layout (the
parameter block's fields at their offsets, the FAT's 12-bit entries, the directory's 32-byte
entries), not from the layer's code. Prints "ok    NAME" or "FAIL  NAME" with details, one
check a line; exits non-zero on a failure.
"""

import concurrent.futures
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from boot_run import Qemu  # noqa: E402

LOADING = "VELDRANOX: loading VELDRNX.COM from the disk..."
RESTART = "Remove the disk and press a key to restart."
NOT_OURS = "VELDRANOX: this is not a VELDRANOX floppy."
DAMAGED = "VELDRANOX: VELDRNX.COM on this disk is damaged."
ENDS_EARLY = "VELDRANOX: a file on the disk is damaged (its cluster chain ends early)."
LEAVES = "VELDRANOX: a file on the disk is damaged (its cluster chain leaves the disk)."
GOES_ON = "VELDRANOX: a file on the disk is damaged (its cluster chain is too long)."
TOO_LARGE = "VELDRANOX: VELDRNX.COM is empty or too large for DOS to load."
MISSING = "VELDRANOX: VELDRNX.COM is not on the disk."
ENV_TOO_LARGE = "VELDRANOX: ENV.TXT is too large (2 KiB at most)."
STOP_LIMIT = 60  # seconds for a boot to stop


def u16(disk, offset):
    return int.from_bytes(disk[offset:offset + 2], "little")


def put16(disk, offset, value):
    disk[offset:offset + 2] = value.to_bytes(2, "little")


class Fat12:
    """The layout of a FAT12 disk, from its parameter block."""

    def __init__(self, disk):
        self.disk = disk
        self.reserved, self.fats, self.per_fat = u16(disk, 14), disk[16], u16(disk, 22)
        self.cluster_sectors = disk[13]
        root_sectors = (u16(disk, 17) * 32 + 511) // 512
        self.root = (self.reserved + self.fats * self.per_fat) * 512
        self.data = self.root // 512 + root_sectors
        self.clusters = (u16(disk, 19) - self.data) // self.cluster_sectors

    def entry(self, name):
        """The offset of the directory entry of NAME (8+3, blank-padded)."""
        for offset in range(self.root, self.root + u16(self.disk, 17) * 32, 32):
            if self.disk[offset:offset + 11] == name:
                return offset
        raise KeyError(name)

    def get(self, n):
        at = self.reserved * 512 + n * 3 // 2
        pair = u16(self.disk, at)
        return pair >> 4 if n & 1 else pair & 0xFFF

    def set(self, n, value):
        for copy in range(self.fats):
            at = (self.reserved + copy * self.per_fat) * 512 + n * 3 // 2
            pair = u16(self.disk, at)
            pair = (pair & 0x000F) | value << 4 if n & 1 else (pair & 0xF000) | value
            put16(self.disk, at, pair)

    def chain(self, first):
        chain = [first]
        while self.get(chain[-1]) < 0xFF8:
            chain.append(self.get(chain[-1]))
        return chain

    def sector_of(self, cluster):
        return self.data + (cluster - 2) * self.cluster_sectors


PROGRAM = b"VELDRNX COM"


def program_chain(disk):
    fat = Fat12(disk)
    return fat, fat.entry(PROGRAM), fat.chain(u16(disk, fat.entry(PROGRAM) + 26))


def field(offset, value, size=2):
    def damage(disk):
        disk[offset:offset + size] = value.to_bytes(size, "little")
    return damage


def size_plus(extra):
    def damage(disk):
        _, entry, _ = program_chain(disk)
        put16(disk, entry + 28, u16(disk, entry + 28) + extra)
    return damage


def size_is(value):
    def damage(disk):
        _, entry, _ = program_chain(disk)
        disk[entry + 28:entry + 32] = value.to_bytes(4, "little")
    return damage


def cut(length):
    def damage(disk):
        # As a copy cut short would be: the directory's size and the chain both shorter.
        fat, entry, chain = program_chain(disk)
        keep = -(-length // (512 * fat.cluster_sectors))
        fat.set(chain[keep - 1], 0xFFF)
        for cluster in chain[keep:]:
            fat.set(cluster, 0)
        put16(disk, entry + 28, length)
    return damage


def byte_changed(disk):
    fat, _, chain = program_chain(disk)
    disk[fat.sector_of(chain[3]) * 512 + 100] ^= 0x20


def link(position, target):
    """The FAT entry of the chain's cluster POSITION (from 0) points to TARGET: a number, or
    'self', 'first', or 'beyond' (the first cluster past the disk's last)."""
    def damage(disk):
        fat, _, chain = program_chain(disk)
        value = {"self": chain[position], "first": chain[0], "beyond": fat.clusters + 2}.get(target, target)
        fat.set(chain[position], value)
    return damage


def last_goes_on(disk):
    """The last cluster links to a free one, which ends the chain: one cluster more than the file."""
    fat, _, chain = program_chain(disk)
    free = next(n for n in range(fat.clusters + 1, 2, -1) if fat.get(n) == 0)
    fat.set(chain[-1], free)
    fat.set(free, 0xFFF)


def first_cluster(value):
    def damage(disk):
        _, entry, _ = program_chain(disk)
        put16(disk, entry + 26, value)
    return damage


def renamed(disk):
    _, entry, _ = program_chain(disk)
    disk[entry:entry + 11] = b"VELDRNX BAK"


def first_fat_byte(disk):
    fat = Fat12(disk)
    disk[fat.reserved * 512] ^= 0x01


def large_env(work):
    def damage(disk):
        path = os.path.join(work, "ENV.TXT")
        with open(path, "wb") as f:
            f.write(b"NO87=" + b"x" * 3000 + b"\r\n")
        return path
    return damage


# (name, damage, expected line). The parameter block's fields: bytes a sector at 11, sectors a
# cluster 13, reserved sectors 14, FATs 16, root entries 17, sectors 19, medium 21, sectors a FAT
# 22, sectors a track 24, heads 26, hidden sectors 28.
CASES = [
    ("VELDRNX.COM cut to 10,000 bytes", cut(10000), DAMAGED),
    ("a byte of VELDRNX.COM changed on the disk", byte_changed, DAMAGED),
    ("VELDRNX.COM's size 4 KiB more than its chain", size_plus(4096), ENDS_EARLY),
    ("VELDRNX.COM's size 65,281 bytes", size_is(65281), TOO_LARGE),
    ("VELDRNX.COM's size 1 MiB", size_is(1 << 20), TOO_LARGE),
    ("VELDRNX.COM's size 0", size_is(0), TOO_LARGE),
    ("no VELDRNX.COM (renamed)", renamed, MISSING),
    ("a FAT loop: the first cluster points to itself", link(0, "self"), GOES_ON),
    ("a FAT loop: the fifth cluster points back to the first", link(4, "first"), GOES_ON),
    ("a chain outside the disk: the third cluster points past the last", link(2, "beyond"), LEAVES),
    ("a chain outside the disk: the third cluster points to cluster 1", link(2, 1), LEAVES),
    ("a chain into a free cluster (0)", link(2, 0), LEAVES),
    ("a chain that ends early: the tenth cluster ends it", link(9, 0xFFF), ENDS_EARLY),
    ("a chain longer than the file", last_goes_on, GOES_ON),
    ("the first cluster past the disk", first_cluster(4000), LEAVES),
    ("the first FAT's first byte not the medium's", first_fat_byte, NOT_OURS),
    ("bytes a sector 256", field(11, 256), NOT_OURS),
    ("sectors a cluster 0", field(13, 0, 1), NOT_OURS),
    ("sectors a cluster 3", field(13, 3, 1), NOT_OURS),
    ("reserved sectors 0", field(14, 0), NOT_OURS),
    ("reserved sectors 1", field(14, 1), NOT_OURS),
    ("reserved sectors 65,535", field(14, 65535), NOT_OURS),
    ("FATs 0", field(16, 0, 1), NOT_OURS),
    ("FATs 3", field(16, 3, 1), NOT_OURS),
    ("root entries 0", field(17, 0), NOT_OURS),
    ("root entries 65,535", field(17, 65535), NOT_OURS),
    ("sectors 0", field(19, 0), NOT_OURS),
    ("sectors 20, fewer than the FATs and the root directory", field(19, 20), NOT_OURS),
    ("sectors 65,535, more than the FAT can number", field(19, 65535), NOT_OURS),
    ("the medium's byte not the FAT's", field(21, 0xF8, 1), NOT_OURS),
    ("sectors a FAT 0", field(22, 0), NOT_OURS),
    ("sectors a FAT 13", field(22, 13), NOT_OURS),
    ("sectors a FAT 1, fewer than the clusters need", field(22, 1), NOT_OURS),
    ("sectors a track 0", field(24, 0), NOT_OURS),
    ("sectors a track 64", field(24, 64), NOT_OURS),
    ("heads 0", field(26, 0), NOT_OURS),
    ("heads 256", field(26, 256), NOT_OURS),
    ("hidden sectors 100: the disk elsewhere on the drive", field(28, 100, 4), NOT_OURS),
    ("hidden sectors 65,536", field(28, 65536, 4), NOT_OURS),
]


def screen_rows(machine):
    cells = machine.memory(0xB8000, 4000)
    return [bytes(cells[160 * r:160 * (r + 1):2]).decode("cp437").rstrip() for r in range(25)]


def run_case(work, image, index, name, damage, expected, env_path=None):
    folder = os.path.join(work, f"case{index:02}")
    os.makedirs(folder, exist_ok=True)
    disk = bytearray(image)
    extra = damage(disk)
    path = os.path.join(folder, "VELDRNX.IMG")
    with open(path, "wb") as f:
        f.write(disk)
    if extra:  # a file to put on the disk
        subprocess.run(["mcopy", "-o", "-i", path, extra, "::ENV.TXT"], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    machine = Qemu(folder, "floppy", path)
    problems = []
    try:
        deadline = time.time() + STOP_LIMIT
        while time.time() < deadline and "boot: stopped: " not in machine.trace():
            time.sleep(0.2)
        time.sleep(0.3)  # the screen's lines after the trace's
        rows = screen_rows(machine)
        trace = machine.trace()
        if f"boot: stopped: {expected}\n" not in trace:
            problems.append(f"trace: {trace[-300:]!r}")
        at = [r for r, text in enumerate(rows) if text == expected]
        if len(at) != 1 or at[0] + 1 >= 25 or rows[at[0] + 1] != RESTART:
            problems.append("screen: " + " | ".join(row for row in rows if row))
        elif rows[at[0] - 1] != LOADING:
            problems.append(f"the row above the line: {rows[at[0] - 1]!r}")
        if "boot: VELDRNX.COM " in trace and expected != DAMAGED:
            problems.append("the program was loaded whole")
        if "boot: exit" in trace:
            problems.append("the program ran")
    finally:
        machine.close()
    return name, expected, problems


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    image = open(argv[0], "rb").read()
    work = argv[1]
    os.makedirs(work, exist_ok=True)
    cases = CASES + [("ENV.TXT of 3,005 bytes", large_env(work), ENV_TOO_LARGE)]
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        runs = [pool.submit(run_case, work, image, n, *case) for n, case in enumerate(cases)]
        for run in runs:
            name, expected, problems = run.result()
            print(f"{'FAIL ' if problems else 'ok   '} damaged medium: {name}: {expected!r} and the restart line")
            for line in problems:
                print(f"      {line}")
            failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
