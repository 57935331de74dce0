#!/usr/bin/env python3
"""The unchanged VELDRNX.COM run to its verdict on a CPU core that is not ours.

  other_x87_check.py VELDRNX.COM libveldranox_fdiv.so

The CPU and its x87 are Unicorn's (QEMU's processor and floating-point emulation as a library);
only its FDIV m32, the one divide the program uses, is handed to this project's C library
through ctypes, exactly as an x87 emulator would call it: the instruction is found by decoding at
a code hook, ST(0), the control and the status word read from the core's registers, the
quotient and the status bits written back and the instruction skipped. The single is widened by
the library too (veldranox_fdiv_widen_single, then veldranox_fdiv_divide_widened). Around it, as little PC
as the run needs: DOS's calls (the start-up facts, vectors, the console, the exit), the BIOS's
video and keyboard calls, the timer's tick and the keyboard's interrupt at each HLT, an EGA's
memory as plain memory (the screens are not checked). The verdict is read from the text screens
the program leaves in the colour text buffer.

  the flawed table            -> the warning and the flawed pages
  the correct table           -> "Your system checks out as normal."
  NO87 set, the flawed table  -> the normal end: the program's own emulation divides, so the
                                 flawed divider is never asked (as on a flawed Pentium)

Prints one line per check and exits non-zero on any failure.
"""

import ctypes
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from real_mode import take_interrupt, unicorn, x86  # noqa: E402

SEGMENT = 0x1000
BASE = SEGMENT * 16
ENVIRONMENT_SEGMENT = 0x0F00
BIOS_SEGMENT = 0xF000
FONT_OFFSET = 0x8000
TEXT_BUFFER = 0xB8000
STEP_LIMIT = 40_000_000
ENTER_DOWN, ENTER_UP = 0x1C, 0x9C
ENTER_KEY = 0x1C0D
POLLS_PER_KEY = 200  # polls of an empty queue before a key comes
HLTS_PER_KEY = 30  # ticks between key presses: the waits for a key end, the timed ones run on

WARNING = "YOUR CPU IS EXPERIENCING THE SIGNS OF THE FDIV ERROR!!!"
ALL_CLEAR = "Your system checks out as normal.  You have no signs of the FDIV anomaly."

REGS = {name: getattr(x86, f"UC_X86_REG_{name.upper()}") for name in
        ("ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "ip", "cs", "ds", "es", "ss", "fs", "gs",
         "flags", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp", "fpcw", "fpsw")}


class Extended(ctypes.Structure):
    _fields_ = [("significand", ctypes.c_uint64), ("sign_exponent", ctypes.c_uint16)]


def load_library(path):
    library = ctypes.CDLL(path)
    library.veldranox_fdiv_widen_single.argtypes = [ctypes.c_uint32, ctypes.POINTER(Extended)]
    library.veldranox_fdiv_widen_single.restype = ctypes.c_uint16
    library.veldranox_fdiv_divide_widened.argtypes = [ctypes.c_int, Extended, Extended,
                                                      ctypes.c_uint16, ctypes.c_uint16,
                                                      ctypes.POINTER(Extended)]
    library.veldranox_fdiv_divide_widened.restype = ctypes.c_uint16
    return library


def effective_address(uc, code, at, address_size_32, segment_override):
    """The ModRM (and SIB) memory operand at code[at]: (linear address, bytes used)."""
    def reg(name):
        return uc.reg_read(REGS[name])
    modrm = code[at]
    mod, rm = modrm >> 6, modrm & 7
    used = 1
    segment = "ds"
    if address_size_32:
        names = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi")
        if rm == 4:
            sib = code[at + 1]
            used += 1
            scale, index, base = sib >> 6, (sib >> 3) & 7, sib & 7
            offset = 0 if index == 4 else reg(names[index]) << scale
            if base == 5 and mod == 0:
                offset += int.from_bytes(code[at + used:at + used + 4], "little")
                used += 4
            else:
                offset += reg(names[base])
                segment = "ss" if base in (4, 5) else "ds"
        elif rm == 5 and mod == 0:
            offset = int.from_bytes(code[at + 1:at + 5], "little")
            used += 4
        else:
            offset = reg(names[rm])
            segment = "ss" if rm == 5 else "ds"
        if mod == 1:
            offset += int.from_bytes(code[at + used:at + used + 1], "little", signed=True)
            used += 1
        elif mod == 2:
            offset += int.from_bytes(code[at + used:at + used + 4], "little")
            used += 4
        offset &= 0xFFFFFFFF
    else:
        pairs = (("bx", "si"), ("bx", "di"), ("bp", "si"), ("bp", "di"), ("si",), ("di",), ("bp",), ("bx",))
        if rm == 6 and mod == 0:
            offset = int.from_bytes(code[at + 1:at + 3], "little")
            used += 2
        else:
            offset = sum(reg(n) for n in pairs[rm])
            segment = "ss" if "bp" in pairs[rm] else "ds"
        if mod == 1:
            offset += int.from_bytes(code[at + used:at + used + 1], "little", signed=True)
            used += 1
        elif mod == 2:
            offset += int.from_bytes(code[at + used:at + used + 2], "little")
            used += 2
        offset &= 0xFFFF
    segment = segment_override or segment
    return (reg(segment) << 4) + offset, used


PREFIX_SEGMENTS = {0x26: "es", 0x2E: "cs", 0x36: "ss", 0x3E: "ds", 0x64: "fs", 0x65: "gs"}


def fdiv_m32_at(code):
    """If code starts with FDIV m32 (D8 /6, a memory operand): (prefix bytes, address size 32,
    segment override); otherwise None."""
    at, address_32, override = 0, False, None
    while at < len(code) and (code[at] in PREFIX_SEGMENTS or code[at] in (0x66, 0x67)):
        if code[at] == 0x67:
            address_32 = True
        elif code[at] in PREFIX_SEGMENTS:
            override = PREFIX_SEGMENTS[code[at]]
        at += 1
    if at + 1 < len(code) and code[at] == 0xD8 and (code[at + 1] >> 3) & 7 == 6 and code[at + 1] >> 6 != 3:
        return at, address_32, override
    return None


class Ega:
    """An EGA's graphics memory as the program uses it: four planes behind the sequencer's map
    mask and the graphics controller's set/reset, function, read map, mode (write modes 0 to 2,
    read modes 0 and 1), colour compare, colour don't care and bit mask, with the latches."""

    def __init__(self):
        self.planes = [bytearray(0x10000) for _ in range(4)]
        self.latches = [0, 0, 0, 0]
        self.sequencer = [0, 0, 0x0F, 0, 0]
        self.graphics = [0, 0, 0, 0, 0, 0, 0, 0x0F, 0xFF]
        self.sequencer_index = 0
        self.graphics_index = 0

    def port(self, port, value, size):
        pairs = [(port, value & 0xFF)] if size == 1 else [(port, value & 0xFF), (port + 1, value >> 8)]
        for p, v in pairs:
            if p == 0x3C4:
                self.sequencer_index = v
            elif p == 0x3C5 and self.sequencer_index < len(self.sequencer):
                self.sequencer[self.sequencer_index] = v
            elif p == 0x3CE:
                self.graphics_index = v
            elif p == 0x3CF and self.graphics_index < len(self.graphics):
                self.graphics[self.graphics_index] = v

    def read_byte(self, offset):
        self.latches = [plane[offset] for plane in self.planes]
        if self.graphics[5] & 0x08:  # read mode 1: where every plane cared about matches
            result = 0xFF
            for p in range(4):
                if self.graphics[7] & (1 << p):
                    wanted = 0xFF if self.graphics[2] & (1 << p) else 0
                    result &= ~(self.latches[p] ^ wanted) & 0xFF
            return result
        return self.latches[self.graphics[4] & 3]

    def write_byte(self, offset, value):
        mode = self.graphics[5] & 3
        function = (self.graphics[3] >> 3) & 3
        for p in range(4):
            if not self.sequencer[2] & (1 << p):
                continue
            if mode == 1:
                self.planes[p][offset] = self.latches[p]
                continue
            if mode == 2:
                data = 0xFF if value & (1 << p) else 0
            else:
                data = value
                if self.graphics[1] & (1 << p):
                    data = 0xFF if self.graphics[0] & (1 << p) else 0
            latch = self.latches[p]
            data = (data, data & latch, data | latch, data ^ latch)[function]
            mask = self.graphics[8]
            self.planes[p][offset] = (data & mask) | (latch & ~mask & 0xFF)

    def read(self, uc, offset, size, _):
        return sum(self.read_byte(offset + i) << (8 * i) for i in range(size))

    def write(self, uc, offset, size, value, _):
        for i in range(size):
            self.write_byte(offset + i, (value >> (8 * i)) & 0xFF)


def as_double(significand, sign_exponent):
    """A normal extended value rounded to nearest even as a double's bits (no overflow here)."""
    kept, rest = significand >> 11, significand & 0x7FF
    if rest > 0x400 or (rest == 0x400 and kept & 1):
        kept += 1
    exponent = (sign_exponent & 0x7FFF) - 16383 + 1023
    if kept >> 53:
        kept >>= 1
        exponent += 1
    return ((sign_exponent >> 15) << 63) | (exponent << 52) | (kept & ((1 << 52) - 1))


def run(image, library, divider, no87):
    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(0, 0xA0000)
    ega = Ega()
    uc.mmio_map(0xA0000, 0x10000, ega.read, None, ega.write, None)
    uc.mem_map(0xB0000, 0x50000)
    for n in range(256):  # every vector to an IRET in the BIOS segment
        uc.mem_write(4 * n, ((BIOS_SEGMENT << 16) | (n * 4)).to_bytes(4, "little"))
        uc.mem_write(BIOS_SEGMENT * 16 + n * 4, b"\xCF")
    # The BIOS data: colour text mode 3, 80 columns, 25 rows, page 0 at offset 0.
    uc.mem_write(0x449, bytes([3, 80, 0, 0, 0x10, 0, 0]))
    uc.mem_write(0x463, (0x3D4).to_bytes(2, "little"))
    uc.mem_write(0x484, bytes([24, 16, 0]))
    environment = (b"NO87=yes\0" if no87 else b"") + b"PATH=C:\\\0\0\x01\0C:\\VELDRNX.COM\0"
    uc.mem_write(ENVIRONMENT_SEGMENT * 16, environment)
    psp = bytearray(0x100)
    psp[0:2] = b"\xCD\x20"
    psp[2:4] = (0xA000).to_bytes(2, "little")
    psp[0x2C:0x2E] = ENVIRONMENT_SEGMENT.to_bytes(2, "little")
    psp[0x80:0x82] = b"\x00\x0D"
    uc.mem_write(BASE, bytes(psp) + image)
    for name in ("cs", "ds", "es", "ss"):
        uc.reg_write(REGS[name], SEGMENT)
    uc.reg_write(REGS["sp"], 0xFFFE)

    r = {"end": None, "console": b"", "screens": [], "divisions": [], "unknown": [], "steps": 0}
    state = {"empty_polls": 0, "queue": [], "hlts": 0, "key_down": None, "scancode": 0, "mode": 3, "break": 0}

    def reg(name):
        return uc.reg_read(REGS[name])

    def set_flag(bit, on):
        flags = reg("flags")
        uc.reg_write(REGS["flags"], flags | bit if on else flags & ~bit)

    def screen_text():
        cells = bytes(uc.mem_read(TEXT_BUFFER, 80 * 25 * 2))
        return "\n".join(cells[row * 160:(row + 1) * 160:2].decode("cp437").rstrip() for row in range(25))

    def keep_screen():
        if state["mode"] != 0x0E:
            text = screen_text()
            if text.strip() and (not r["screens"] or r["screens"][-1] != text):
                r["screens"].append(text)

    def interrupt(number, ip):
        """A hardware interrupt, as the processor takes it, returning to ip."""
        take_interrupt(uc, number, ip)

    def divide(address, code, found):
        at, address_32, override = found
        linear, used = effective_address(uc, code, at + 1, address_32, override)
        length = at + 1 + used
        divisor_bits = int.from_bytes(uc.mem_read(linear, 4), "little")
        status = reg("fpsw")
        control = reg("fpcw")
        top = (status >> 11) & 7
        mantissa, exponent = uc.reg_read(x86.UC_X86_REG_FP0 + top)
        dividend = Extended(mantissa, exponent)
        # FDIV m32 as the library's header lays it out: widen the single, then divide with what
        # the widening raised; ST(0) gets the quotient unless an unmasked IE, DE or ZE keeps it.
        divisor = Extended(0, 0)
        widened = library.veldranox_fdiv_widen_single(divisor_bits, ctypes.byref(divisor))
        quotient = Extended(dividend.significand, dividend.sign_exponent)
        raised = library.veldranox_fdiv_divide_widened(divider, dividend, divisor, widened, control,
                                                       ctypes.byref(quotient))
        uc.reg_write(x86.UC_X86_REG_FP0 + top, (quotient.significand, quotient.sign_exponent))
        status = (status & ~0x0200) | (raised & 0x023F)
        if status & ~control & 0x3F:
            status |= 0x8080  # error summary and busy: the handler's business
        uc.reg_write(REGS["fpsw"], status)
        r["divisions"].append((dividend.significand, dividend.sign_exponent, divisor_bits,
                               quotient.significand, quotient.sign_exponent, raised))
        uc.reg_write(REGS["ip"], (address - reg("cs") * 16 + length) & 0xFFFF)

    # Unicorn runs until a hook stops it: at FDIV m32 (before it runs) and at a HLT (after it).
    def on_code(uc, address, size, _):
        r["steps"] += 1
        if r["steps"] > STEP_LIMIT:
            r["end"] = f"step limit at {address - BASE:05X}h"
            uc.emu_stop()
            return
        code = bytes(uc.mem_read(address, 16))
        found = fdiv_m32_at(code)
        if found is not None:
            state["fdiv"] = (address, code, found)
            uc.emu_stop()

    def halted():
        """After a HLT with interrupts on: a tick passes, and now and then a key."""
        ip = reg("ip")
        state["hlts"] += 1
        ticks = int.from_bytes(uc.mem_read(0x46C, 4), "little") + 1
        uc.mem_write(0x46C, ticks.to_bytes(4, "little"))
        if state["hlts"] % HLTS_PER_KEY == 0:
            keep_screen()
            state["scancode"] = ENTER_DOWN
            interrupt(0x09, ip)
        elif state["hlts"] % HLTS_PER_KEY == 1 and state["hlts"] > 1:
            state["scancode"] = ENTER_UP
            interrupt(0x09, ip)
        else:
            interrupt(0x1C, ip)

    def on_in(uc, port, size, _):
        return state["scancode"] if port == 0x60 else 0xFF

    def on_out(uc, port, size, value, _):
        ega.port(port, value, size)

    def on_interrupt(uc, number, _):
        ax = reg("ax")
        ah, al = ax >> 8, ax & 0xFF
        if number == 0x21:
            dos(ah, al)
        elif number == 0x10:
            video(ah, al)
        elif number == 0x16:
            # The BIOS's queue: empty, until a user who has waited a while presses Enter.
            if ah in (0x01, 0x11):
                state["empty_polls"] += 1
                if state["empty_polls"] > POLLS_PER_KEY and not state["queue"]:
                    keep_screen()
                    state["queue"].append(ENTER_KEY)
                    state["empty_polls"] = 0
                set_flag(0x40, not state["queue"])
                if state["queue"]:
                    uc.reg_write(REGS["ax"], state["queue"][0])
            elif ah in (0x00, 0x10):
                keep_screen()
                uc.reg_write(REGS["ax"], state["queue"].pop(0) if state["queue"] else ENTER_KEY)
        elif number == 0x11:  # the equipment word: a maths coprocessor, 80x25 colour
            uc.reg_write(REGS["ax"], 0x0022)
        elif number == 0x20:
            finish("exit 0")
        else:
            r["unknown"].append(f"INT {number:02X}h AX={ax:04X}h")

    def finish(how):
        keep_screen()
        r["end"] = how
        uc.emu_stop()

    def dos(ah, al):
        ds, dx = reg("ds"), reg("dx")
        set_flag(1, False)
        if ah == 0x30:
            uc.reg_write(REGS["ax"], 0x0005)
            uc.reg_write(REGS["bx"], 0)
            uc.reg_write(REGS["cx"], 0)
        elif ah == 0x4A:
            pass
        elif ah == 0x25:
            uc.mem_write(4 * al, ((ds << 16) | dx).to_bytes(4, "little"))
        elif ah == 0x35:
            vector = int.from_bytes(uc.mem_read(4 * al, 4), "little")
            uc.reg_write(REGS["es"], vector >> 16)
            uc.reg_write(REGS["bx"], vector & 0xFFFF)
        elif ah == 0x33:
            if al == 0x01:
                state["break"] = dx & 0xFF
            else:
                uc.reg_write(REGS["dx"], (dx & 0xFF00) | state["break"])
        elif ah == 0x44 and al == 0x00:
            uc.reg_write(REGS["dx"], 0x80D3)
        elif ah == 0x40:
            count = reg("cx")
            r["console"] += bytes(uc.mem_read(ds * 16 + dx, count))
            uc.reg_write(REGS["ax"], count)
        elif ah == 0x09:
            text = bytes(uc.mem_read(ds * 16 + dx, 4096))
            r["console"] += text[:text.find(b"$")]
        elif ah in (0x02, 0x06) and not (ah == 0x06 and dx & 0xFF == 0xFF):
            r["console"] += bytes([dx & 0xFF])
        elif ah == 0x06:
            set_flag(0x40, True)
            uc.reg_write(REGS["ax"], ax_with(al=0))
        elif ah == 0x4C:
            finish(f"exit {al}")
        else:
            r["unknown"].append(f"INT 21h AX={reg('ax'):04X}h")
            set_flag(1, True)
            uc.reg_write(REGS["ax"], 1)

    def ax_with(al):
        return (reg("ax") & 0xFF00) | al

    def video(ah, al):
        if ah == 0x00:
            state["mode"] = al & 0x7F
            uc.mem_write(0x449, bytes([state["mode"]]))
            if state["mode"] != 0x0E:
                uc.mem_write(TEXT_BUFFER, b"\x20\x07" * 80 * 25)
        elif ah == 0x0F:
            uc.reg_write(REGS["ax"], (80 << 8) | state["mode"])
            uc.reg_write(REGS["bx"], reg("bx") & 0x00FF)
        elif ah == 0x12 and reg("bx") & 0xFF == 0x10:  # an EGA or VGA, colour, 256 KiB
            uc.reg_write(REGS["bx"], 0x0003)
            uc.reg_write(REGS["cx"], 0x0009)
        elif ah == 0x11 and al == 0x30:  # a font: blank glyphs will do
            uc.reg_write(REGS["es"], BIOS_SEGMENT)
            uc.reg_write(REGS["bp"], FONT_OFFSET)
            uc.reg_write(REGS["cx"], 16)
            uc.reg_write(REGS["dx"], 24)
        elif ah == 0x1A and al == 0x00:
            uc.reg_write(REGS["ax"], 0x001A)
            uc.reg_write(REGS["bx"], 0x0008)
        # Cursor, scrolling, palette and font loads: nothing the verdict needs.

    uc.hook_add(unicorn.UC_HOOK_CODE, on_code)
    uc.hook_add(unicorn.UC_HOOK_INTR, on_interrupt)
    uc.hook_add(unicorn.UC_HOOK_INSN, on_in, None, 1, 0, x86.UC_X86_INS_IN)
    uc.hook_add(unicorn.UC_HOOK_INSN, on_out, None, 1, 0, x86.UC_X86_INS_OUT)
    state["fdiv"] = None
    uc.reg_write(x86.UC_X86_REG_EIP, 0x100)
    while r["end"] is None:
        try:
            uc.emu_start(reg("cs") * 16 + reg("ip"), 0x100000)
        except unicorn.UcError as error:
            r["end"] = f"CPU model stopped: {error} at {reg('cs'):04X}:{reg('ip'):04X}"
            break
        if r["end"] is not None:
            break
        if state["fdiv"] is not None:
            divide(*state["fdiv"])
            state["fdiv"] = None
        elif bytes(uc.mem_read(reg("cs") * 16 + reg("ip") - 1, 1)) == b"\xF4":
            if not reg("flags") & 0x0200:
                r["end"] = "HLT with interrupts off"
            else:
                halted()
        else:
            r["end"] = f"CPU model stopped at {reg('cs'):04X}:{reg('ip'):04X}"
    return r


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    image = open(argv[0], "rb").read()
    library = load_library(os.path.abspath(argv[1]))
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        print(f"{'ok   ' if ok else 'FAIL '} {name}" + ("" if ok or not detail else f"\n      {detail}"))
        failures += 0 if ok else 1

    # Coe's pair as the program divides it: 4195835 in ST(0), 3145727 as a single. The quotients
    # as published, as doubles: 1.333820449136241002 correctly (0x3FF557541C7C6B43), and
    # 1.333739068902037589 on a flawed Pentium (0x3FF556FEC7254ED1).
    dividend = (0x800BF60000000000, 0x4015)
    divisor_single = 0x4A3FFFFC
    published = {0: 0x3FF557541C7C6B43, 1: 0x3FF556FEC7254ED1}
    for name, divider, no87 in (("flawed", 1, False), ("correct", 0, False), ("NO87, flawed", 1, True)):
        r = run(image, library, divider, no87)
        shown = "\n\n".join(r["screens"])
        check(f"{name}: the program ends with exit code 0", r["end"] == "exit 0",
              f"ended by {r['end']} after {r['steps']} instructions; unknown calls {r['unknown'][:5]}")
        if no87:
            check(f"{name}: the program's own emulation divides; the x87's FDIV is never asked",
                  r["divisions"] == [], str(r["divisions"]))
        else:
            ours = [d for d in r["divisions"] if (d[0], d[1], d[2]) == (*dividend, divisor_single)]
            check(f"{name}: Coe's pair went to the library through FDIV m32", len(ours) >= 1,
                  str(r["divisions"]))
            got = ours[0] if ours else (0, 0, 0, 0, 0, 0)
            check(f"{name}: its quotient is the {'correct' if divider == 0 else 'flawed'} one",
                  as_double(got[3], got[4]) == published[divider], f"{got[4]:04X} {got[3]:016X}")
        flawed_shown = WARNING in shown
        check(f"{name}: the {'warning and flawed pages' if divider and not no87 else 'normal end'}",
              flawed_shown == (divider == 1 and not no87) and (ALL_CLEAR in shown) == (not flawed_shown),
              shown[-2000:])
        if divider == 1 and not no87:
            check(f"{name}: the flawed branch's pages shown", len(r["screens"]) >= 4,
                  f"{len(r['screens'])} screens")
    print(f"{'all' if failures == 0 else failures} {'checks hold' if failures == 0 else 'failed'}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
