#!/usr/bin/env python3
"""The start of a .COM file of ours on processors older than the 386.

  old_cpu_check.py FILE.COM

Runs the file's first instructions on a CPU model (Unicorn, 16-bit real mode) whose PUSHF answers
as an 8086/8088/80186 does (FLAGS bits 12-15 always ones) or as a 286 in real mode does (always
zeros), with just enough DOS (INT 21h functions 09h, 40h, 4Ah, 4Ch and INT 20h) to see what the
program writes and how it ends. On the old processors it must write one line and exit with a
non-zero code, executing only 8086 instructions, calling nothing else and writing nothing outside
its own segment. Unchanged (answering as a 386 does), the same start must go on past the check to
the memory step (INT 21h/4Ah). Prints one line per check and exits non-zero on any failure.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from real_mode import NOT_8086, REFUSAL, first_opcode, machine, unicorn, watch, x86  # noqa: E402

SEGMENT = 0x1000
BASE = SEGMENT * 16
STEP_LIMIT = 100000


def run(image, model):
    """model: '8086' (bits 12-15 of every pushed FLAGS set), '286' (cleared) or '386' (as the
    CPU model has them). Returns what the run did."""
    uc = machine()
    psp = bytearray(0x100)
    psp[0:2] = b"\xCD\x20"
    psp[2:4] = (0xA000).to_bytes(2, "little")  # the first segment past our memory block
    uc.mem_write(BASE, bytes(psp) + image)
    for reg in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
        uc.reg_write(reg, SEGMENT)
    uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)

    result = {"output": b"", "end": None, "trace": [], "calls": []}
    watch(uc, model, result, STEP_LIMIT, [(BASE, BASE + 0x10000)], origin=BASE, width=4,
          steps=result["trace"])

    def on_interrupt(uc, number, _):
        ax = uc.reg_read(x86.UC_X86_REG_AX)
        ah, al = ax >> 8, ax & 0xFF
        ds = uc.reg_read(x86.UC_X86_REG_DS)
        dx = uc.reg_read(x86.UC_X86_REG_DX)
        result["calls"].append(f"INT {number:02X}h AH={ah:02X}h")
        if number == 0x21 and ah == 0x09:
            text = b""
            while len(text) < 1000:
                byte = bytes(uc.mem_read(ds * 16 + dx + len(text), 1))
                if byte == b"$":
                    break
                text += byte
            result["output"] += text
            return
        if number == 0x21 and ah == 0x40:
            count = uc.reg_read(x86.UC_X86_REG_CX)
            result["output"] += bytes(uc.mem_read(ds * 16 + dx, count))
            uc.reg_write(x86.UC_X86_REG_AX, count)
            return
        if number == 0x21 and ah == 0x4C:
            result["end"] = f"exit {al}"
        elif number == 0x20:
            result["end"] = "exit 0"
        elif number == 0x21 and ah == 0x4A:
            result["end"] = "memory step"
        else:
            result["end"] = f"unexpected INT {number:02X}h AH={ah:02X}h"
        uc.emu_stop()

    uc.hook_add(unicorn.UC_HOOK_INTR, on_interrupt)
    try:
        uc.emu_start(0x100, 0x10000)
    except unicorn.UcError as error:
        result["end"] = f"CPU model stopped: {error}"
    return result


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    image = open(argv[0], "rb").read()
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        print(f"{'ok   ' if ok else 'FAIL '} {name}" + ("" if ok or not detail else f"\n      {detail}"))
        failures += 0 if ok else 1

    runs = {model: run(image, model) for model in ("8086", "286", "386")}
    for model in ("8086", "286"):
        r = runs[model]
        check(f"{model}: one line through DOS", r["output"] == REFUSAL, f"wrote {r['output']!r}")
        check(f"{model}: ends with a non-zero exit code",
              r["end"] is not None and r["end"].startswith("exit ") and r["end"] != "exit 0",
              f"ended by {r['end']}")
        check(f"{model}: only 8086 instructions run", not r["not_8086"], ", ".join(r["not_8086"][:5]))
        check(f"{model}: nothing written outside the program's segment", not r["outside"],
              ", ".join(r["outside"][:5]))
        check(f"{model}: no call but the line and the exit",
              r["calls"] == ["INT 21h AH=09h", "INT 21h AH=4Ch"], ", ".join(r["calls"]))

    # On a 386 the start runs as on the old processors up to the branches that tell them apart,
    # then leaves both paths: everything before the last of those decisions is what the runs
    # above checked.
    r386 = runs["386"]
    check("386: no line, on to the memory step", r386["output"] == b"" and r386["end"] == "memory step",
          f"wrote {r386['output']!r}, ended by {r386['end']}")

    def shared_with(old):
        n = 0
        while n < min(len(r386["trace"]), len(old["trace"])) and r386["trace"][n] == old["trace"][n]:
            n += 1
        return n

    shared = max(shared_with(runs["8086"]), shared_with(runs["286"]))
    decision = r386["trace"][shared - 1][1] if shared else b""
    is_branch = len(decision) == 2 and 0x70 <= decision[0] <= 0x7F
    check("386: parts from both old paths at a conditional jump, after only 8086 instructions",
          shared > 0 and is_branch and not any(first_opcode(c) in NOT_8086 for _, c in r386["trace"][:shared]),
          f"{shared} shared instructions, the last {decision.hex(' ')}")
    print(f"{'all' if failures == 0 else failures} {'checks hold' if failures == 0 else 'failed'}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
