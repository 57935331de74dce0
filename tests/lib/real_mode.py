"""A CPU model in 16-bit real mode (Unicorn) for the suites that run our code as processors older
than the 386 do: the DOS program's start (tests/dos/old_cpu_check.py) and the boot floppy
(tests/boot/boot_model.py).

A model's PUSHF answers as an 8086/8088/80186 does (FLAGS bits 12-15 always ones), as a 286 in
real mode does (always zeros) or as the CPU model has them (a 386 and later); each instruction
the 8086 lacks is listed, and so is each write outside the memory the code may write.
"""

import sys

try:
    import unicorn
    from unicorn import x86_const as x86
except ImportError:
    print("FAIL  Unicorn for Python is needed (Debian: python3-unicorn)")
    sys.exit(1)

# What our programs write on a processor older than the 386.
REFUSAL = b"VELDRANOX needs a 386 or later processor.\r\n"

# Opcodes the 8086 does not have: 0Fh (two-byte opcodes, 286+), 60h-6Fh (PUSHA, POPA, BOUND,
# ARPL, FS:, GS:, operand and address size prefixes, PUSH immediate, IMUL immediate, INS, OUTS),
# shifts by an immediate count, ENTER, LEAVE.
NOT_8086 = {0x0F, *range(0x60, 0x70), 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

MODELS = ("8086", "286", "386")


def first_opcode(code):
    """The opcode byte after any 8086 prefixes (a 386 prefix is itself reported)."""
    for byte in code:
        if byte not in PREFIXES:
            return byte
    return None


def pushed_flags(word, model):
    """The FLAGS word PUSHF stores on model, from the one the CPU model stored."""
    if model == "8086":
        return word | 0xF000
    if model == "286":
        return word & 0x0FFF
    return word


def take_interrupt(uc, number, ip=None):
    """The processor's real-mode interrupt: FLAGS, CS and IP (ip, or the current one) pushed,
    IF cleared, on through the vector."""
    def reg(name):
        return uc.reg_read(getattr(x86, f"UC_X86_REG_{name}"))
    sp = (reg("SP") - 6) & 0xFFFF
    frame = (reg("IP") if ip is None else ip).to_bytes(2, "little") + \
        reg("CS").to_bytes(2, "little") + (reg("FLAGS") & 0xFFFF).to_bytes(2, "little")
    uc.mem_write(reg("SS") * 16 + sp, frame)
    uc.reg_write(x86.UC_X86_REG_SP, sp)
    uc.reg_write(x86.UC_X86_REG_FLAGS, reg("FLAGS") & ~0x0200)
    vector = int.from_bytes(uc.mem_read(4 * number, 4), "little")
    uc.reg_write(x86.UC_X86_REG_CS, vector >> 16)
    uc.reg_write(x86.UC_X86_REG_IP, vector & 0xFFFF)


def machine():
    """A CPU model in real mode with the first megabyte mapped."""
    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(0, 0x100000)
    return uc


def watch(uc, model, record, step_limit, writable, origin=0, width=5, outside_limit=None,
          steps=None, list_not_8086=True):
    """Hooks uc's instructions and writes as model runs them. Into record: "not_8086", the
    instructions the 8086 lacks (each "ADDRESSh: bytes", the address less origin in width hex
    digits; none listed unless list_not_8086); "outside", each write to no range (low, high) of writable (at most outside_limit);
    "end" = "step limit" when the run goes past step_limit instructions, which stops it. When
    steps is a list, every instruction run goes there as (address less origin, bytes)."""
    record.setdefault("not_8086", [])
    record.setdefault("outside", [])
    state = {"after_pushf": False, "steps": 0}

    def on_code(uc, address, size, _):
        state["steps"] += 1
        if state["after_pushf"]:
            state["after_pushf"] = False
            where = uc.reg_read(x86.UC_X86_REG_SS) * 16 + uc.reg_read(x86.UC_X86_REG_SP)
            word = int.from_bytes(uc.mem_read(where, 2), "little")
            uc.mem_write(where, pushed_flags(word, model).to_bytes(2, "little"))
        code = bytes(uc.mem_read(address, size))
        if steps is not None:
            steps.append((address - origin, code))
        opcode = first_opcode(code)
        if opcode in NOT_8086 and list_not_8086:
            record["not_8086"].append(f"{address - origin:0{width}X}h: {code.hex(' ')}")
        if opcode == 0x9C:
            state["after_pushf"] = True
        if state["steps"] > step_limit:
            record["end"] = "step limit"
            uc.emu_stop()

    def on_write(uc, access, address, size, value, _):
        if any(low <= address < high for low, high in writable):
            return
        if outside_limit is None or len(record["outside"]) < outside_limit:
            record["outside"].append(f"{address:05X}h")

    uc.hook_add(unicorn.UC_HOOK_CODE, on_code)
    uc.hook_add(unicorn.UC_HOOK_MEM_WRITE, on_write)
