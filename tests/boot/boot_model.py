#!/usr/bin/env python3
"""The boot floppy on a CPU model (Unicorn, 16-bit real mode) with a modelled BIOS: the boot
sector, the resident layer and the program's start, on the old processors and as the layer's DOS.

  boot_model.py IMAGE PROBE_IMAGE [ISO]

IMAGE is VELDRNX.IMG. Booted with PUSHF answering as an 8086 (FLAGS bits 12-15 always ones) and as
a 286 (always zeros), the program must refuse as on DOS ("VELDRANOX needs a 386 or later
processor.", exit code 1) and the layer show its line and restart on a key, executing only 8086
instructions, writing no I/O port but the keyboard controller's reset command when nothing answers
at port E9h (a PC), writing nothing but the
vectors, its own memory and the program's segment, and never writing the disk. Answering as a
386, the same boot reaches the program's memory step (INT 21h/4Ah).

PROBE_IMAGE is the floppy with a small probe of ours in place of VELDRNX.COM: it calls each DOS
function the layer provides, and some it does not, and stops (INT 3) after each call, so that
every answer is checked against DOS's documented one.

ISO, the CD image, is booted as a hard disk too: its system area's boot code must find the
floppy image inside it.

Prints one line per check and exits non-zero on any failure.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from real_mode import REFUSAL, machine, take_interrupt, unicorn, watch, x86  # noqa: E402

END_LINE = b"Remove the disk and press a key to restart.\r\n"
STEP_LIMIT = 3_000_000
MEMORY_KIB = 640
# Where the boot may write: the vectors, the BIOS's warm-boot flag, the layer with its data and stack (and the boot sector's
# drive byte), the program's own segment.
WRITABLE = [(0x0000, 0x0400), (0x0472, 0x0474), (0x0500, 0x7E00), (0x10000, 0x20000)]
ENTER = 0x1C0D

REGS = {name: getattr(x86, f"UC_X86_REG_{name.upper()}") for name in
        ("ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "ip", "cs", "ds", "es", "ss", "flags",
         "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp")}


class Drive:
    """The boot drive behind the modelled BIOS's INT 13h.

    A floppy (number 00h) is a 300 rpm drive with the geometry given here (not the disk's own
    parameter block): a read (AH 02h) that runs past its track's end or across a 64 KiB boundary of
    memory fails, as on a controller with DMA; the model counts the time each read costs in
    revolutions: the wait for the first sector to come round (a command that arrives as the sector
    starts has missed it: the controller must see its ID field first), the sectors' own time, and
    a seek to another cylinder (3 ms a step, 15 ms to settle) while the disk turns on.

    A hard disk (80h) has the geometry that INT 13h/08h reports (or none: 08h fails) and, when
    `block_reads`, the extensions (41h, 42h).

    `failing`: {sector: tries}, that many reads of the sector fail before one succeeds (None: all
    fail)."""

    REVOLUTION_MS = 200.0
    STEP_MS, SETTLE_MS = 3.0, 15.0
    ARRIVAL = 0.25  # of a sector's time: what a command takes to reach the controller

    def __init__(self, image, number=0x00, sectors=18, heads=2, block_reads=False, geometry=True,
                 failing=None):
        self.image, self.number, self.sectors, self.heads = image, number, sectors, heads
        self.block_reads, self.geometry = block_reads, geometry
        self.failing = dict(failing or {})
        self.reads = []       # (AH, first sector, count, linear address, ok)
        self.resets = 0
        self.problems = []    # reads a real drive would refuse
        self.time = 0.0       # in sectors' time since the first read
        self.cylinder = 0

    def revolutions(self):
        return self.time / self.sectors

    def lba(self, cylinder, head, sector):
        return (cylinder * self.heads + head) * self.sectors + sector - 1

    def transfer(self, first, count, address):
        """Whether the read succeeds; counts the failed tries."""
        for n in range(first, first + count):
            if n in self.failing:
                if self.failing[n] is None:
                    return False
                if self.failing[n] > 0:
                    self.failing[n] -= 1
                    return False
        return True

    def read_chs(self, cylinder, head, sector, count, address):
        first = self.lba(cylinder, head, sector)
        if not 1 <= sector <= self.sectors or head >= self.heads or count == 0:
            self.problems.append(f"CHS {cylinder}/{head}/{sector}: not on the disk")
            return None
        if sector + count - 1 > self.sectors:
            self.problems.append(f"sectors {first}-{first + count - 1}: past the track's end")
            return None
        if (address & 0xFFFF) + count * 512 > 0x10000:
            self.problems.append(f"sectors {first}-{first + count - 1} at {address:05X}h: across 64 KiB")
            return None
        if self.number < 0x80:
            if cylinder != self.cylinder:
                seek = self.STEP_MS * abs(cylinder - self.cylinder) + self.SETTLE_MS
                self.time += seek * self.sectors / self.REVOLUTION_MS
                self.cylinder = cylinder
            self.time += self.ARRIVAL
            self.time += (sector - 1 - self.time) % self.sectors + count
        ok = self.transfer(first, count, address)
        self.reads.append((0x02, first, count, address, ok))
        return first if ok else None


def boot(image, model, port_e9, keys=(), drive=None, memory_kib=None, reset_line=True):
    """model: '8086', '286' or '386'. port_e9: what reading port E9h gives (E9h on the emulators,
    FFh on a PC). keys: typed before the boot, in the BIOS's queue. drive: the boot drive (a
    1.44 MB floppy by default). memory_kib: what INT 12h reports. reset_line: an AT's keyboard
    controller at port 64h, whose command FEh resets the processor (else nothing answers there,
    as on a PC/XT)."""
    drive = drive or Drive(image)
    memory_kib = memory_kib or MEMORY_KIB
    uc = machine()
    for n in range(256):
        uc.mem_write(4 * n, (0xF0000000 | (n * 4)).to_bytes(4, "little"))  # BIOS entry points
    uc.mem_write(0xFFFF0, b"\xF4")  # the reset vector: the BIOS's start (the model stops there)
    uc.mem_write(0x413, memory_kib.to_bytes(2, "little"))
    uc.mem_write(0x449, bytes([3, 80, 0]))
    uc.mem_write(0x7C00, image[:512])
    uc.reg_write(REGS["dx"], drive.number)
    vectors_at_boot = bytes(uc.mem_read(0, 0x400))
    uc.reg_write(REGS["sp"], 0x7C00)

    r = {"screen": b"", "trace": b"", "ports": [], "disk": [], "calls": [], "end": None,
         "probes": [], "keys": list(keys), "waited": False, "drive": drive,
         "vectors_at_boot": vectors_at_boot, "vectors_at_restart": None, "reset_flag": None}
    state = {"column": 0}
    # A 386 may run what the 8086 lacks: only the old processors' runs list it.
    watch(uc, model, r, STEP_LIMIT, WRITABLE, outside_limit=20, list_not_8086=model != "386")

    def reg(name):
        return uc.reg_read(REGS[name])

    def set_flag(bit, on):
        flags = reg("flags")
        uc.reg_write(REGS["flags"], flags | bit if on else flags & ~bit)

    def on_in(uc, port, size, _):
        if port == 0x64 and reset_line:
            return 0x00  # the controller's input buffer empty
        return port_e9 if port == 0xE9 else 0xFF

    def restarted(how):
        """What the restart left for the BIOS."""
        r["vectors_at_restart"] = bytes(uc.mem_read(0, 0x400))
        r["reset_flag"] = int.from_bytes(uc.mem_read(0x472, 2), "little")
        r["end"] = how + (" after a key" if r["waited"] else " without a key")
        uc.emu_stop()

    def on_out(uc, port, size, value, _):
        if port == 0xE9:
            r["trace"] += bytes([value & 0xFF])
        r["ports"].append(port)
        if port == 0x64 and value & 0xFF == 0xFE and reset_line:
            restarted("reset line")

    def dispatch(number):
        """The real-mode interrupt, through the vector, to the layer."""
        take_interrupt(uc, number)

    def on_interrupt(uc, number, _):
        ah, al = reg("ax") >> 8, reg("ax") & 0xFF
        if number in (0x20, 0x21):
            if reg("cs") == 0x1000:
                r["calls"].append(f"INT {number:02X}h AH={ah:02X}h")
                if model == "386" and number == 0x21 and ah == 0x4A and not r["probes"]:
                    r["end"] = "memory step"
                    uc.emu_stop()
                    return
            dispatch(number)
        elif number == 0x03:
            r["probes"].append({name: reg(name) for name in REGS})
            if len(r["probes"]) == 1:  # upper halves the layer must keep
                for name in ("ebx", "ecx", "edx", "esi", "edi", "ebp"):
                    uc.reg_write(REGS[name], 0x5A5A0000 | (reg(name) & 0xFFFF))
        elif number == 0x13:
            dl = reg("dx") & 0xFF
            if dl != drive.number and ah != 0x00:
                r["disk"].append(f"INT 13h AH={ah:02X}h on drive {dl:02X}h")
                set_flag(1, True)
            elif ah == 0x02:
                cylinder = reg("cx") >> 8 | (reg("cx") & 0xC0) << 2
                address = reg("es") * 16 + reg("bx")
                first = drive.read_chs(cylinder, reg("dx") >> 8, reg("cx") & 0x3F, al, address)
                if first is None:
                    uc.reg_write(REGS["ax"], 0x0400)  # sector not found
                    set_flag(1, True)
                else:
                    uc.mem_write(address, image[first * 512:(first + al) * 512])
                    uc.reg_write(REGS["ax"], al)
                    set_flag(1, False)
            elif ah == 0x00:
                drive.resets += 1
                uc.reg_write(REGS["ax"], 0)
                set_flag(1, False)
            elif ah == 0x08 and drive.number >= 0x80 and drive.geometry:
                uc.reg_write(REGS["cx"], 1023 << 8 & 0xFF00 | (1023 >> 2 & 0xC0) | drive.sectors)
                uc.reg_write(REGS["dx"], (drive.heads - 1) << 8 | 1)
                uc.reg_write(REGS["ax"], 0)
                set_flag(1, False)
            elif ah == 0x41 and drive.number >= 0x80 and drive.block_reads and reg("bx") == 0x55AA:
                uc.reg_write(REGS["bx"], 0xAA55)
                uc.reg_write(REGS["cx"], 0x0001)
                uc.reg_write(REGS["ax"], 0x2100)
                set_flag(1, False)
            elif ah == 0x42 and drive.number >= 0x80 and drive.block_reads:
                packet = bytes(uc.mem_read(reg("ds") * 16 + reg("si"), 16))
                count = int.from_bytes(packet[2:4], "little")
                address = int.from_bytes(packet[6:8], "little") * 16 + int.from_bytes(packet[4:6], "little")
                first = int.from_bytes(packet[8:16], "little")
                ok = packet[0] == 16 and drive.transfer(first, count, address)
                drive.reads.append((0x42, first, count, address, ok))
                if ok:
                    uc.mem_write(address, image[first * 512:(first + count) * 512])
                set_flag(1, not ok)
                uc.reg_write(REGS["ax"], 0 if ok else 0x0400)
            elif ah in (0x08, 0x41):
                uc.reg_write(REGS["ax"], 0x0100)
                set_flag(1, True)
            else:
                r["disk"].append(f"INT 13h AH={ah:02X}h")
                set_flag(1, True)
        elif number == 0x10:
            if ah == 0x0E:
                r["screen"] += bytes([al])
                state["column"] = 0 if al == 0x0D else state["column"] if al == 0x0A else state["column"] + 1
            elif ah == 0x03:
                uc.reg_write(REGS["dx"], state["column"])
        elif number == 0x16:
            if ah in (0x01, 0x11):
                set_flag(0x40, not r["keys"])
                if r["keys"]:
                    uc.reg_write(REGS["ax"], r["keys"][0])
            elif ah in (0x00, 0x10):
                if not r["keys"]:
                    r["waited"] = True
                    r["keys"].append(ENTER)
                uc.reg_write(REGS["ax"], r["keys"].pop(0))
        elif number == 0x12:
            uc.reg_write(REGS["ax"], memory_kib)
        elif number == 0x19:
            r["end"] = "INT 19h"
            uc.emu_stop()
        else:
            r["end"] = f"unexpected INT {number:02X}h AH={ah:02X}h"
            uc.emu_stop()

    def on_reset_vector(uc, address, size, _):
        restarted("reset vector")

    uc.hook_add(unicorn.UC_HOOK_CODE, on_reset_vector, None, 0xFFFF0, 0xFFFF0)
    uc.hook_add(unicorn.UC_HOOK_INTR, on_interrupt)
    uc.hook_add(unicorn.UC_HOOK_INSN, on_in, None, 1, 0, x86.UC_X86_INS_IN)
    uc.hook_add(unicorn.UC_HOOK_INSN, on_out, None, 1, 0, x86.UC_X86_INS_OUT)
    try:
        uc.emu_start(0x7C00, 0x100001)
    except unicorn.UcError as error:
        r["end"] = f"CPU model stopped: {error}"
    r["memory"] = bytes(uc.mem_read(0, 0x20000))
    return r


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    image, probe_image = (open(path, "rb").read() for path in argv[:2])
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        print(f"{'ok   ' if ok else 'FAIL '} {name}" + ("" if ok or not detail else f"\n      {detail}"))
        failures += 0 if ok else 1

    # The 8086 as a PC/XT (no keyboard controller's reset line: the layer goes on to the reset
    # vector), the 286 as an AT.
    for model, reset_line, how in (("8086", False, "reset vector"), ("286", True, "reset line")):
        pc = boot(image, model, 0xFF, reset_line=reset_line)
        emulator = boot(image, model, 0xE9, reset_line=reset_line)
        shown = pc["screen"]
        check(f"{model}: the program's refusal, then the layer's line",
              shown.count(REFUSAL) == 1 and shown.endswith(REFUSAL + END_LINE), repr(shown))
        check(f"{model}: a key restarts the machine as Ctrl+Alt+Del does: the warm-boot flag 1234h, then the "
              f"{how} (not INT 19h)", pc["end"] == f"{how} after a key" and pc["reset_flag"] == 0x1234,
              f"{pc['end']}, flag {pc['reset_flag']}")
        check(f"{model}: at the restart all 256 vectors are as at the boot",
              pc["vectors_at_restart"] == pc["vectors_at_boot"], changed_vectors(pc))
        check(f"{model}: only 8086 instructions run, boot to restart", not pc["not_8086"],
              ", ".join(pc["not_8086"][:5]))
        check(f"{model}: on a PC no I/O port written but the keyboard controller's, for the restart",
              pc["ports"] == [0x64], str(pc["ports"][:5]))
        check(f"{model}: nothing written but the vectors, the layer and the program's segment",
              not pc["outside"], ", ".join(pc["outside"]))
        check(f"{model}: the disk only read", not pc["disk"] and not emulator["disk"], str(pc["disk"]))
        check(f"{model}: the program's calls are the line and the exit",
              pc["calls"] == ["INT 21h AH=09h", "INT 21h AH=4Ch"], ", ".join(pc["calls"]))
        check(f"{model}: where port E9h answers, the trace says exit code 1 and only E9h is written, then 64h",
              b"boot: exit 01" in emulator["trace"] and set(emulator["ports"]) == {0xE9, 0x64},
              repr(emulator["trace"]))

    r386 = boot(image, "386", 0xFF)
    check("386: on past the processor check to the program's memory step", r386["end"] == "memory step",
          f"ended by {r386['end']}, calls {r386['calls']}")
    check_reads(image, r386, check)
    check_faults(image, check)
    check_hard_disks(image, check)
    if len(argv) == 3:
        iso = open(argv[2], "rb").read()
        for drive, how in ((Drive(iso, 0x80, sectors=63, heads=16), "by INT 13h/08h's geometry"),
                           (Drive(iso, 0x80, sectors=63, heads=16, block_reads=True), "by block reads")):
            r = boot(iso, "386", 0xE9, drive=drive)
            check(f"the CD image as a hard disk (hybrid), read {how}: the program starts",
                  r["end"] == "memory step" and not drive.problems,
                  f"ended by {r['end']}, {drive.problems[:3]}, {r['screen'][-100:]!r}")

    failures += check_probe(probe_image, check)
    print(f"{'all' if failures == 0 else failures} {'checks hold' if failures == 0 else 'failed'}")
    return 0 if failures == 0 else 1


def changed_vectors(r):
    if r["vectors_at_restart"] is None:
        return "no restart"
    before, after = r["vectors_at_boot"], r["vectors_at_restart"]
    return ", ".join(f"{n:02X}h" for n in range(256) if before[4 * n:4 * n + 4] != after[4 * n:4 * n + 4])


def check_reads(image, r, check):
    """The floppy's reads up to the program's start, against what a drive allows and costs."""
    drive = r["drive"]
    check("reads: none past a track's end or across 64 KiB, as a floppy controller needs",
          not drive.problems, "; ".join(drive.problems[:5]))
    # Two reads that follow each other on the disk, in memory and on one track, with no track end
    # or 64 KiB boundary between them, should have been one.
    joinable = []
    for (_, first, count, address, _), (_, nxt, _, nxt_address, _) in zip(drive.reads, drive.reads[1:]):
        end = first + count
        if nxt == end and nxt_address == address + 512 * count and end % drive.sectors and \
                (address + 512 * count) & 0xFFFF:
            joinable.append(f"sectors {first}-{end - 1} then {nxt}")
    check("reads: each as long as its track and memory allow", not joinable, "; ".join(joinable))
    # The same sectors read one a call, on a drive of the same model.
    single = Drive(image)
    for _, first, count, address, _ in drive.reads:
        for n in range(first, first + count):
            track, sector = divmod(n, single.sectors)
            single.read_chs(track // single.heads, track % single.heads, sector + 1, 1, address)
    print(f"      drive model, 1.44 MB floppy at 300 rpm, boot to the program's start: {len(drive.reads)} "
          f"reads, {drive.revolutions():.1f} revolutions ({drive.revolutions() * 0.2:.1f} s); "
          f"one sector a read: {len(single.reads)} reads, {single.revolutions():.1f} revolutions "
          f"({single.revolutions() * 0.2:.1f} s)")
    check("reads: a quarter of the turns that reading one sector a call costs, or fewer",
          4 * drive.revolutions() <= single.revolutions(),
          f"{drive.revolutions():.1f} against {single.revolutions():.1f} revolutions")


DISK_ERROR = b"VELDRANOX: the disk cannot be read.\r\n" + END_LINE


def check_faults(image, check):
    """Read errors on the modelled drive: a sector that fails four times and then reads, one
    that never reads; in the layer's own sectors, the FAT and the program."""
    for sector, where in ((3, "the layer"), (8, "the FAT"), (60, "the program")):
        drive = Drive(image, failing={sector: 4})
        r = boot(image, "386", 0xE9, drive=drive)
        tries = [ok for _, first, count, _, ok in drive.reads if first <= sector < first + count]
        check(f"read errors: {where}'s sector {sector} failing four times reads on the fifth try",
              r["end"] == "memory step" and tries == [False] * 4 + [True] and drive.resets >= 4,
              f"ended by {r['end']}, tries {tries}, resets {drive.resets}")
        drive = Drive(image, failing={sector: None})
        r = boot(image, "386", 0xE9, drive=drive)
        tries = [ok for _, first, count, _, ok in drive.reads if first <= sector < first + count]
        check(f"read errors: {where}'s sector {sector} never reading ends the boot after five tries, "
              "with the line, the restart line and the trace",
              r["screen"].endswith(DISK_ERROR) and r["end"] == "reset line after a key" and tries == [False] * 5 and
              b"boot: stopped: VELDRANOX: the disk cannot be read.\n" in r["trace"].replace(b"\r", b""),
              f"ended by {r['end']}, tries {tries}, screen {r['screen'][-120:]!r}, trace {r['trace'][-80:]!r}")


def check_hard_disks(image, check):
    """The image as a hard disk or USB stick (drive 80h), whose geometry is the BIOS's, not the
    floppy's parameter block's."""
    r = boot(image, "386", 0xE9, drive=Drive(image, 0x80, sectors=63, heads=16))
    check("hard disk, 63 sectors and 16 heads by INT 13h/08h: the program starts",
          r["end"] == "memory step" and not r["drive"].problems,
          f"ended by {r['end']}, {r['drive'].problems[:3]}, {r['screen'][-100:]!r}")
    r = boot(image, "386", 0xE9, drive=Drive(image, 0x80, sectors=32, heads=64, block_reads=True))
    kinds = {kind for kind, *_ in r["drive"].reads}
    check("hard disk with the INT 13h extensions: the program starts, read by blocks (42h)",
          r["end"] == "memory step" and 0x42 in kinds, f"ended by {r['end']}, reads {r['drive'].reads[:4]}")
    r = boot(image, "386", 0xE9, drive=Drive(image, 0x80, sectors=63, heads=16, geometry=False))
    check("hard disk whose BIOS reports no geometry: the disk error and the restart line",
          r["screen"].endswith(DISK_ERROR) and b"boot: stopped: VELDRANOX: the disk cannot be read." in r["trace"],
          repr(r["screen"][-120:]))


# The probe: each case sets registers, calls INT 21h and stops at INT 3. Register codes for
# MOV r16, imm16 (B8h + code).
CODES = {"ax": 0, "cx": 1, "dx": 2, "bx": 3, "bp": 5, "si": 6, "di": 7}
BUFFER = 0x0800  # in the probe's segment
TEXT = 0x0900


def probe_program():
    cases = [
        ("unknown function 7Fh", dict(ax=0x7F00, bx=0x1111, cx=0x2222, dx=0x3333, si=0x4444, di=0x5555, bp=0x6666)),
        ("unknown function 3Dh (open)", dict(ax=0x3D00, dx=TEXT)),
        ("version", dict(ax=0x3000, bx=0xFFFF, cx=0xFFFF)),
        ("resize beyond memory", dict(ax=0x4A00, bx=0xFFFF)),
        ("resize to all memory", dict(ax=0x4A00, bx=MEMORY_KIB * 64 - 0x1000)),
        ("resize to one paragraph more", dict(ax=0x4A00, bx=MEMORY_KIB * 64 - 0x1000 + 1)),
        ("resize to 34 KiB", dict(ax=0x4A00, bx=0x0880)),
        ("device information, handle 1", dict(ax=0x4400, bx=1, dx=0)),
        ("device information, handle 5", dict(ax=0x4400, bx=5)),
        ("break state", dict(ax=0x3300, dx=0x00FF)),
        ("break on", dict(ax=0x3301, dx=0x0001)),
        ("break state again", dict(ax=0x3300, dx=0x0000)),
        ("vector 60h set", dict(ax=0x2560, dx=0x1234)),
        ("vector 60h read", dict(ax=0x3560, bx=0)),
        ("read a line from handle 0", dict(ax=0x3F00, bx=0, cx=0x10, dx=BUFFER)),
        ("direct input, no key", dict(ax=0x0600, dx=0x00FF)),
        ("write to handle 1", dict(ax=0x4000, bx=1, cx=3, dx=TEXT)),
        ("write to handle 7", dict(ax=0x4000, bx=7, cx=3, dx=TEXT)),
        ("text to $", dict(ax=0x0900, dx=TEXT)),
        ("one character", dict(ax=0x0241, dx=0x0042)),
    ]
    code = bytearray(b"\xCC")  # the registers DOS starts a .COM file with
    for _, regs in cases:
        for name, value in regs.items():
            code += bytes([0xB8 + CODES[name]]) + value.to_bytes(2, "little")
        code += b"\xCD\x21\xCC"
        code += b"\x1E\x07"  # ES = DS again (35h answers in ES)
    code += b"\xB8\x07\x4C\xCD\x21"  # exit code 7
    program = bytearray(TEXT + 16 - 0x100)
    program[:len(code)] = code
    program[TEXT - 0x100:TEXT - 0x100 + 4] = b"ok!$"
    return bytes(program), [name for name, _ in cases]


def check_probe(image, check):
    failures = []

    def expect(name, ok, detail=""):
        if not ok:
            failures.append(name)
        check(name, ok, detail)

    r = boot(image, "386", 0xE9, keys=[0x2368, 0x1769, ENTER])  # "hi" Enter, typed ahead
    _, names = probe_program()
    probes = r["probes"]
    expect("probe: every call returns to the program", len(probes) == len(names) + 1,
           f"{len(probes)} of {len(names) + 1} stops, ended by {r['end']}")
    if len(probes) != len(names) + 1:
        return len(failures)
    start, answers = probes[0], dict(zip(names, probes[1:]))
    memory = r["memory"]
    psp = memory[0x10000:0x10100]
    environment = memory[int.from_bytes(psp[0x2C:0x2E], "little") * 16:][:32]
    expect("start: CS, DS, ES and SS the PSP's segment, SP FFFEh over a zero word",
           all(start[s] == 0x1000 for s in ("cs", "ds", "es", "ss")) and start["sp"] == 0xFFFE and
           memory[0x1FFFE:0x20000] == b"\0\0", str(start))
    expect("PSP: INT 20h at 0, the memory's end at 2, an empty command tail",
           psp[0:2] == b"\xCD\x20" and int.from_bytes(psp[2:4], "little") == MEMORY_KIB * 64 and
           psp[0x80:0x82] == b"\x00\x0D" and psp[0x50:0x53] == b"\xCD\x21\xCB", psp.hex())
    expect("environment: empty without ENV.TXT, then the program's path",
           environment.startswith(b"\0\x01\0A:\\VELDRNX.COM\0"), repr(environment))

    def carry(a):
        return a["flags"] & 1

    u = answers["unknown function 7Fh"]
    expect("unknown function: carry set, AX 0001h (invalid function), nothing else changed",
           carry(u) and u["ax"] == 1 and (u["bx"], u["cx"], u["dx"], u["si"], u["di"], u["bp"]) ==
           (0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666), str(u))
    expect("unknown function: the upper halves of the 32-bit registers kept",
           all(u[e] >> 16 == 0x5A5A for e in ("ebx", "ecx", "edx", "esi", "edi", "ebp")))
    o = answers["unknown function 3Dh (open)"]
    expect("a file call: carry set, AX 0001h", carry(o) and o["ax"] == 1, str(o))
    expect("the trace names the unknown calls", b"AX=7F00" in r["trace"] and b"AX=3D00" in r["trace"],
           repr(r["trace"]))
    v = answers["version"]
    expect("version: 5.00, BX and CX zero", v["ax"] == 0x0005 and v["bx"] == 0 and v["cx"] == 0, str(v))
    big = answers["resize beyond memory"]
    expect("resize beyond memory: carry, AX 8, BX the paragraphs there are",
           carry(big) and big["ax"] == 8 and big["bx"] == MEMORY_KIB * 64 - 0x1000, str(big))
    expect("resize within memory: no carry", not carry(answers["resize to 34 KiB"]))
    expect("resize to all memory, from the PSP to the end INT 12h reports: no carry",
           not carry(answers["resize to all memory"]), str(answers["resize to all memory"]))
    more = answers["resize to one paragraph more"]
    expect("resize to one paragraph more: carry, AX 8, BX all memory",
           carry(more) and more["ax"] == 8 and more["bx"] == MEMORY_KIB * 64 - 0x1000, str(more))
    d = answers["device information, handle 1"]
    expect("device information of handle 1: the console (80D3h)", not carry(d) and d["dx"] == 0x80D3, str(d))
    d5 = answers["device information, handle 5"]
    expect("device information of handle 5: carry, AX 6 (invalid handle)", carry(d5) and d5["ax"] == 6)
    expect("break checking: off at start, then on as set",
           answers["break state"]["dx"] & 0xFF == 0 and answers["break state again"]["dx"] & 0xFF == 1)
    vr = answers["vector 60h read"]
    expect("vectors: 25h sets and 35h reads back DS:DX", (vr["es"], vr["bx"]) == (0x1000, 0x1234), str(vr))
    line = answers["read a line from handle 0"]
    expect("read from the console: the typed line with CR LF",
           line["ax"] == 4 and memory[0x10000 + BUFFER:0x10000 + BUFFER + 4] == b"hi\r\n", str(line))
    expect("direct input with no key: zero flag, AL 0",
           answers["direct input, no key"]["flags"] & 0x40 and answers["direct input, no key"]["ax"] & 0xFF == 0)
    w = answers["write to handle 1"]
    expect("write to handle 1: all three bytes", not carry(w) and w["ax"] == 3)
    expect("write to handle 7: carry, AX 6", carry(answers["write to handle 7"]) and
           answers["write to handle 7"]["ax"] == 6)
    expect("console output of 3Fh's echo, 40h, 09h and 02h, in order",
           b"hi\r\nok!ok!B" in r["screen"], repr(r["screen"]))
    expect("exit code 7 traced", b"boot: exit 07" in r["trace"], repr(r["trace"]))
    expect("at the restart all 256 vectors are as at the boot (the probe set 60h, the layer 20h and 21h)",
           r["vectors_at_restart"] == r["vectors_at_boot"], changed_vectors(r))
    return len(failures)


if __name__ == "__main__" and len(sys.argv) == 2 and sys.argv[1] == "--probe-program":
    sys.stdout.buffer.write(probe_program()[0])
elif __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
