#!/usr/bin/env python3
"""Boots the VELDRANOX floppy (or its CD) on an emulated PC and drives the whole run with keys, as
a user would, comparing every screen with the headless runner's shots of the same run.

  boot_run.py qemu  WORK SIM_SHOTS BRANCH MEDIUM PATH
  boot_run.py bochs WORK SIM_SHOTS BRANCH MEDIUM PATH

MEDIUM is floppy (1.44 MB), floppy-720k or floppy-1200k (each in its own kind of drive), cdrom,
or on QEMU also ide (a hard disk) or usb (a USB stick); PATH the image or the ISO.

BRANCH is normal, flawed (the image then holds the flawed copy of the program, whose two page
waits are ended by a and b) or env (the run up to the banner: what the program wrote to standard
output must be WORK/expected-stdout, the runner's with the same environment). SIM_SHOTS is `veldranox-sim --shots` of the same keys. QEMU is
headless, driven through its monitor (QMP on a unix socket in WORK): keys with sendkey, text
cells read from the PC's memory, the chart with screendump. Bochs runs in its X window on the
display in $DISPLAY, driven through its debugger (Ctrl+C, writemem, c) and xdotool, its charts
taken from the window with xwd. The layer's trace (the emulators' port E9h) says what it loaded and how
the program ended.

Prints "ok    NAME" or "FAIL  NAME" and details, one check a line; exits non-zero on a failure.
"""

import contextlib
import glob
import io
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import dos_check  # noqa: E402

STAGE_LIMIT = 90        # seconds for one stage of the run to show
END_TEXT = "Remove the disk and press a key to restart."
failures = 0


def report(name, ok, detail=""):
    global failures
    print(f"{'ok   ' if ok else 'FAIL '} {name}")
    if not ok:
        failures += 1
        for line in str(detail).splitlines()[:12]:
            print(f"      {line}")
    sys.stdout.flush()


def scrdump_from(bda, cells):
    """A SCRDUMP.COM file (as the DOS suite reads it) from the BIOS data area and the text page."""
    rows = bda[0x84] + 1 if bda[0x84] else 25
    header = bytes([ord("S"), ord("D"), bda[0x49], bda[0x4A], rows - 1, bda[0x51], bda[0x50], bda[0x62]])
    return header + bytes(cells[:4000])


class Qemu:
    # The media as QEMU's options: a floppy in the drive its size needs (3.5-inch 1.44 MB for
    # 1.44 MB and 720 KB disks, 5.25-inch 1.2 MB), the CD, an IDE hard disk, a USB stick.
    MEDIA = {
        "floppy": ["-drive", "file={path},format=raw,if=floppy", "-boot", "a"],
        "floppy-720k": ["-drive", "if=none,id=fd,file={path},format=raw",
                        "-device", "floppy,drive=fd,drive-type=144", "-boot", "a"],
        "floppy-1200k": ["-drive", "if=none,id=fd,file={path},format=raw",
                         "-device", "floppy,drive=fd,drive-type=120", "-boot", "a"],
        "cdrom": ["-drive", "file={path},format=raw,media=cdrom,readonly=on", "-boot", "d"],
        "ide": ["-drive", "file={path},format=raw,if=ide,snapshot=on", "-boot", "c"],
        "usb": ["-device", "qemu-xhci,id=xhci", "-drive", "if=none,id=stick,file={path},format=raw,readonly=on",
                "-device", "usb-storage,bus=xhci.0,drive=stick,bootindex=1"],
    }

    def __init__(self, work, medium, path):
        self.work = work
        self.socket_path = os.path.join(work, "qmp.sock")
        self.trace_path = os.path.join(work, "trace.txt")
        self.events = []
        drive = [word.format(path=path) for word in self.MEDIA[medium]]
        # The floppy controller's commands, as the program's bytes on its data port.
        self.fdc_path = os.path.join(work, "fdc.log")
        if medium.startswith("floppy"):
            drive += ["-trace", "fdc_ioport_write", "-D", self.fdc_path]
        # No -no-reboot: the layer's restart resets the machine, which QEMU reports (RESET).
        self.process = subprocess.Popen(
            ["qemu-system-i386", "-nodefaults", "-vga", "std", "-display", "none",
             "-m", "16", "-debugcon", f"file:{self.trace_path}",
             "-qmp", f"unix:{self.socket_path},server=on,wait=off"] + drive,
            stdout=open(os.path.join(work, "qemu.log"), "w"), stderr=subprocess.STDOUT)
        for _ in range(100):
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(self.socket_path)
                break
            except OSError:
                time.sleep(0.1)
        else:
            raise RuntimeError("QEMU's monitor socket did not open")
        self.reader = self.sock.makefile("r")
        self.reader.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, execute, **arguments):
        self.sock.sendall(json.dumps({"execute": execute, "arguments": arguments}).encode() + b"\n")
        while True:
            answer = json.loads(self.reader.readline())
            if "event" in answer:
                self.events.append(answer["event"])
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise RuntimeError(f"{execute}: {answer['error']}")

    # The bytes that follow each command byte of the floppy controller (by its low 5 bits).
    FDC_PARAMETERS = {0x02: 8, 0x03: 2, 0x04: 1, 0x05: 8, 0x06: 8, 0x07: 1, 0x08: 0, 0x0A: 1, 0x0C: 8,
                      0x0D: 5, 0x0E: 0, 0x0F: 2, 0x10: 0, 0x12: 1, 0x13: 3, 0x14: 0, 0x18: 0}

    def floppy_reads(self):
        """The READ DATA commands given to the floppy controller so far, each as its cylinder,
        head, first sector and last sector (EOT)."""
        reads, left, command = [], 0, None
        with contextlib.suppress(FileNotFoundError):
            for line in open(self.fdc_path):
                found = re.search(r"write reg 0x05 val 0x([0-9a-f]+)", line)
                if not found:
                    continue
                value = int(found.group(1), 16)
                if left:
                    command.append(value)
                    left -= 1
                    continue
                left, command = self.FDC_PARAMETERS.get(value & 0x1F, 0), [value]
                if value & 0x1F == 0x06:
                    reads.append(command)
        return [(c[2], c[3], c[4], c[6]) for c in reads if len(c) == 9]

    def resets(self):
        """How many times the machine was reset (QMP's RESET events so far)."""
        self.command("query-status")
        return self.events.count("RESET")

    def memory(self, address, size):
        path = os.path.join(self.work, "memory.bin")
        self.command("pmemsave", val=address, size=size, filename=path)
        return open(path, "rb").read()

    def text_dump(self, path):
        open(path, "wb").write(scrdump_from(self.memory(0x400, 0x100), self.memory(0xB8000, 4000)))

    def picture(self, path):
        self.command("screendump", filename=path)
        return path

    def key(self, name):
        self.command("human-monitor-command", **{"command-line": f"sendkey {name}"})

    def trace(self):
        try:
            return open(self.trace_path, "rb").read().decode("latin-1").replace("\r", "")
        except FileNotFoundError:
            return ""

    def alive(self):
        return self.process.poll() is None

    def close(self):
        with contextlib.suppress(Exception):
            self.command("quit")
        with contextlib.suppress(Exception):
            self.process.wait(10)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Bochs:
    KEYS = {"spc": "space", "ret": "Return"}

    def __init__(self, work, medium, path):
        self.work = work
        self.trace_path = os.path.join(work, "trace.txt")
        conf = os.path.join(work, "bochsrc")
        drives = {"floppy": "1_44", "floppy-720k": "720k", "floppy-1200k": "1_2"}
        disk = (f'floppya: {drives[medium]}="{path}", status=inserted\nboot: floppy' if medium in drives else
                f'ata0-master: type=cdrom, path="{path}", status=inserted\nboot: cdrom')
        with open(conf, "w") as f:
            f.write(f"""megs: 16
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
{disk}
display_library: x
port_e9_hack: enabled=1
log: {os.path.join(work, "bochs.log")}
panic: action=fatal
error: action=report
info: action=ignore
mouse: enabled=0
clock: sync=realtime
""")
        self.process = subprocess.Popen(
            ["bochs", "-q", "-f", conf], stdin=subprocess.PIPE, stdout=open(self.trace_path, "wb"),
            stderr=open(os.path.join(work, "bochs.err"), "wb"), start_new_session=True)
        # Its debugger's first prompt, before which Ctrl+C would end it rather than stop it.
        for _ in range(300):
            if b"<bochs:1>" in open(self.trace_path, "rb").read() or self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.debugger("c")

    def debugger(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def prompts(self):
        return open(self.trace_path, "rb").read().count(b"<bochs:")

    def memory(self, address, size):
        """Stops the machine in the debugger (Ctrl+C), has it write the memory out, lets it go on."""
        path = os.path.join(self.work, "memory.bin")
        for _ in range(5):
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)
            before = self.prompts()
            self.process.send_signal(signal.SIGINT)
            for _ in range(100):
                if self.prompts() > before:
                    break
                time.sleep(0.05)
            self.debugger(f'writemem "{path}" {address} {size}')
            for _ in range(100):
                if os.path.exists(path) and os.path.getsize(path) == size:
                    break
                time.sleep(0.05)
            self.debugger("c")
            if os.path.exists(path) and os.path.getsize(path) == size:
                return open(path, "rb").read()
        raise RuntimeError("Bochs wrote no memory dump")

    def text_dump(self, path):
        open(path, "wb").write(scrdump_from(self.memory(0x400, 0x100), self.memory(0xB8000, 4000)))

    # Bochs 2.7's X window shows the display 4 pixels in from its left edge, below its 32-pixel
    # header bar and a 4-pixel border; 640x400 there is the chart's mode double-scanned.
    DISPLAY_AT = (4, 36)

    def window(self):
        found = subprocess.run(["xdotool", "search", "--class", "bochs"], capture_output=True,
                               text=True).stdout.split()
        return found[0] if found else None

    def picture(self, path):
        """The window's picture (xwd), cut to the display's 640x400, as a PPM file."""
        raw = subprocess.run(f"xwd -silent -id {self.window()} | convert xwd:- -strip ppm:-",
                             shell=True, capture_output=True).stdout
        fields = raw.split(maxsplit=4)
        if len(fields) < 5 or fields[0] != b"P6":
            return None
        width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
        left, top = self.DISPLAY_AT
        if width < left + 640 or height < top + 400:
            return None
        rows = [pixels[3 * ((top + y) * width + left):3 * ((top + y) * width + left + 640)] for y in range(400)]
        open(path, "wb").write(b"P6\n640 400\n255\n" + b"".join(rows))
        return path

    def key(self, name):
        window = self.window()
        if window:
            subprocess.run(["xdotool", "key", "--window", window, self.KEYS.get(name, name)])

    def trace(self):
        """Port E9h's bytes. They share Bochs's output with its debugger, which speaks only while
        the machine is stopped: each stop's lines (where it stopped, the prompts with the commands
        echoed) are cut out whole, and what stands before the layer's first line."""
        raw = open(self.trace_path, "rb").read()
        if re.search(rb"\n<bochs:\d+> $", raw) and self.alive():
            # Stopped on its own, not by memory(): Bochs's debugger takes over at a triple fault,
            # which its BIOS's start-up meets after a reset of the processor alone (the keyboard
            # controller's, which keeps a locked model-specific register); Bochs has reset the
            # machine and goes on when told to.
            self.debugger("c")
        raw = re.sub(rb"Next at t=\d+\n\(\d+\)[^\n]*\n(?:<bochs:\d+> [^\n]*\n)*", b"", raw)
        raw = re.sub(rb"\(\d+\)\.\[\d+\] [^\n]*\n(?:<bochs:\d+> [^\n]*\n?)*", b"", raw)
        start = raw.find(b"boot:")
        return raw[start:].decode("latin-1").replace("\r", "") if start >= 0 else ""

    def alive(self):
        return self.process.poll() is None

    def close(self):
        with contextlib.suppress(Exception):
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()


def sim_shot(sim, stage, kind):
    found = sorted(glob.glob(os.path.join(sim, f"*-{stage}.{kind}")))
    return found[0] if found else None


def compare_text(machine, work, sim, stage):
    """Compares the text screen with the runner's, cell for cell. Returns (equal, details)."""
    dump = os.path.join(work, f"{stage}.SCR")
    machine.text_dump(dump)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = dos_check.compare_screen(dump, sim_shot(sim, stage, "txt"), sim_shot(sim, stage, "attr"))
    return status == 0, out.getvalue()


def wait_text(machine, work, sim, stage, name):
    """Waits until the text screen is the runner's; the check fails with the last difference."""
    deadline = time.time() + STAGE_LIMIT
    details = "the machine stopped"
    while time.time() < deadline and machine.alive():
        equal, details = compare_text(machine, work, sim, stage)
        if equal:
            report(f"{name}: the {stage} screen, cell for cell as the runner's", True)
            return True
        time.sleep(0.3)
    report(f"{name}: the {stage} screen, cell for cell as the runner's", False, details)
    return False


def wait_picture(machine, work, wanted, name):
    """Screendumps until one shows the stage; returns its path or None."""
    deadline = time.time() + STAGE_LIMIT
    count = 0
    while time.time() < deadline and machine.alive():
        count += 1
        path = machine.picture(os.path.join(work, f"{wanted}-{count}.ppm"))
        with contextlib.suppress(Exception):
            if path and dos_check.stage(path) == wanted:
                return path
        time.sleep(0.2)
    report(f"{name}: the {wanted} screen shows", False, f"{count} pictures taken")
    return None


def wait_trace(machine, text, count=1):
    deadline = time.time() + STAGE_LIMIT
    while time.time() < deadline and machine.alive():
        if machine.trace().count(text) >= count:
            return True
        time.sleep(0.2)
    return False


def compare_chart(machine, work, sim, stage, picture_stage, name):
    picture = wait_picture(machine, work, picture_stage, name)
    if picture is None:
        return False
    time.sleep(0.5)  # the text after the figures (the prompt), or the X's second stroke
    picture = machine.picture(os.path.join(work, f"{stage}.ppm"))
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = dos_check.compare_chart(picture, sim_shot(sim, stage, "png"))
    report(f"{name}: the {stage} chart, every pixel outside the text cells as the runner's",
           status == 0, out.getvalue())
    return True


def end_screen(machine, work, sim, name):
    """The last screen: the runner's, with the layer's line on a row that was blank."""
    dump = os.path.join(work, "end.SCR")
    machine.text_dump(dump)
    shown = dos_check.read_scrdump(dump)
    rows = [r.replace(b"\0", b" ").decode("cp437").rstrip() for r in shown["chars"]]
    wanted = open(sim_shot(sim, "end", "txt"), encoding="utf-8").read().split("\n")
    wanted_attrs = [a.strip().upper() for a in open(sim_shot(sim, "end", "attr")).read().split("\n")]
    line_rows = [r for r, text in enumerate(rows) if text == END_TEXT]
    report(f"{name}: the layer's line stands once below the last screen", len(line_rows) == 1,
           "\n".join(rows))
    if len(line_rows) != 1:
        return
    at = line_rows[0]
    problems = []
    for r in range(25):
        if r == at:
            if wanted[r].strip():
                problems.append(f"row {r + 1}: the line covers {wanted[r].rstrip()!r}")
            continue
        if rows[r] != wanted[r].rstrip():
            problems.append(f"row {r + 1}: {rows[r]!r}, runner {wanted[r].rstrip()!r}")
        if shown["attrs"][r].hex().upper() != wanted_attrs[r]:
            problems.append(f"row {r + 1}: attributes differ")
    report(f"{name}: the last screen, cell for cell as the runner's, the line covering nothing",
           not problems, "\n".join(problems))


def main(argv):
    if len(argv) != 6 or argv[0] not in ("qemu", "bochs") or argv[3] not in ("normal", "flawed", "env") or \
            argv[4] not in (Qemu.MEDIA if argv[0] == "qemu" else ("floppy", "floppy-720k", "floppy-1200k", "cdrom")):
        print(__doc__)
        return 2
    emulator, work, sim, branch, medium, path = argv
    program = os.path.join(work, "VELDRNX.COM")  # the bytes the image holds, put here by the suite
    name = f"{emulator} {medium} {branch}"
    image_before = open(path, "rb").read()
    machine = (Qemu if emulator == "qemu" else Bochs)(work, medium, path)
    try:
        run(machine, emulator, work, sim, branch, name, program, medium)
    finally:
        machine.close()
        trace = machine.trace() if emulator == "qemu" else ""
        open(os.path.join(work, "trace.log"), "w").write(trace)
    if medium.startswith("floppy"):
        report(f"{name}: the disk is not written", open(path, "rb").read() == image_before)
    return 1 if failures else 0


# How the layer must address each medium, as its trace says: a floppy (or the CD's floppy
# emulation) by its own geometry, a hard disk or a USB stick (drive 80h) by the BIOS's block reads.
GEOMETRY = {
    "floppy": "boot: drive 00h, sectors a track 0012h, heads 0002h",
    "cdrom": "boot: drive 00h, sectors a track 0012h, heads 0002h",
    "floppy-720k": "boot: drive 00h, sectors a track 0009h, heads 0002h",
    "floppy-1200k": "boot: drive 00h, sectors a track 000Fh, heads 0002h",
    "ide": "boot: drive 80h, block reads",
    "usb": "boot: drive 80h, block reads",
}


def run(machine, emulator, work, sim, branch, name, program, medium):
    if not wait_text(machine, work, sim, "banner", name):
        return
    report(f"{name}: the disk read as its drive addresses it", GEOMETRY[medium] + "\n" in machine.trace(),
           machine.trace())
    if emulator == "qemu" and medium.startswith("floppy"):
        # One sector a call took 56 commands to the banner; by track it is a handful.
        reads = machine.floppy_reads()
        print(f"      {name}: {len(reads)} READ DATA commands to the banner (cylinder, head, sectors): "
              + ", ".join(f"{c}/{h}/{first}-{last}" for c, h, first, last in reads))
        report(f"{name}: the banner after a handful of READ DATA commands to the floppy controller (16 at most)",
               0 < len(reads) <= 16, str(reads))
    data = open(program, "rb").read()
    loaded = f"boot: VELDRNX.COM {len(data):04X} bytes, CRC-32 {zlib.crc32(data):08X}"
    report(f"{name}: the program run is the file's bytes", loaded in machine.trace(), machine.trace())
    if branch == "env":
        written = b"".join(bytes.fromhex(line[len("boot: write "):])
                           for line in machine.trace().split("\n") if line.startswith("boot: write "))
        expected = open(os.path.join(work, "expected-stdout"), "rb").read()
        report(f"{name}: standard output from ENV.TXT's entries, as the runner's", written == expected,
               f"wrote {written!r}, runner {expected!r}")
        return
    machine.key("spc")
    if not compare_chart(machine, work, sim, "prompt", "prompt", name):
        return
    machine.key("ret")
    if not compare_chart(machine, work, sim, "mark", f"mark-{branch}", name):
        return
    if branch == "flawed":
        for page, key in (("page1", "a"), ("page2", "b")):
            if not wait_text(machine, work, sim, page, name):
                return
            time.sleep(0.3)
            machine.key(key)
    if not wait_trace(machine, "boot: waiting for a key to restart"):
        report(f"{name}: the program ends", False, machine.trace())
        return
    trace = machine.trace()
    keys = "0D1C 611E 6230" if branch == "flawed" else "0D1C"
    report(f"{name}: exit code 0, the keys that ended the waits still queued at the end",
           f"boot: exit 00, keys left {keys}\n" in trace, trace)
    report(f"{name}: no DOS call the layer does not provide", "INT 21h AX=" not in trace, trace)
    end_screen(machine, work, sim, name)
    machine.key("spc")
    booted_again = wait_trace(machine, "boot: layer started", 2)
    report(f"{name}: a key restarts the machine, which boots the disk again", booted_again, machine.trace())
    if booted_again:
        # INT 19h would boot again over the last screen; a reset has the BIOS set up the display
        # again, which clears it.
        dump = os.path.join(work, "restarted.SCR")
        machine.text_dump(dump)
        rows = [r.replace(b"\0", b" ").decode("cp437").rstrip() for r in dos_check.read_scrdump(dump)["chars"]]
        report(f"{name}: after the restart the BIOS has set up the display again (the last screen is gone)",
               END_TEXT not in rows, "\n".join(rows))
    if emulator == "qemu":
        # INT 19h would boot again without a reset; Ctrl+Alt+Del's way resets the machine.
        report(f"{name}: the restart is a reset of the machine, as Ctrl+Alt+Del makes it",
               machine.resets() >= 1, f"QMP events: {machine.events}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
