#!/usr/bin/env bash
# The boot suite: VELDRNX.IMG (the boot floppy) and VELDRNX.ISO (its CD) as disks and as the way
# to run the unchanged VELDRNX.COM with no DOS, on three PC implementations: QEMU (SeaBIOS),
# Bochs (its own BIOS and VGA BIOS) and DOSBox; and the boot on processors older than the 386,
# on a CPU model. The headless runner's shots of the same runs are the reference.
#
#   tests/boot/run_tests.sh BUILD_DIR [PART...]
#
# The parts (all of them, in this order, when none is named; ctest runs each as a test of its own,
# side by side): disk; qemu-floppy-normal, qemu-floppy-flawed, qemu-cd-normal, qemu-cd-flawed,
# qemu-env, qemu-720k, qemu-1200k, qemu-ide, qemu-usb, qemu-iso-ide, qemu-iso-usb (full runs),
# qemu-damaged (the table of damaged media); bochs-floppy-normal, bochs-floppy-flawed, bochs-cd-normal, bochs-720k,
# bochs-1200k, each on a display of its own; model (the CPU model with a modelled BIOS and drive).
#
# BUILD_DIR holds the images (VELDRNX.IMG, VELDRNX-720K.IMG, VELDRNX-1200K.IMG, VELDRNX.ISO),
# VELDRNX.COM and veldranox-sim. Needs qemu-system-x86,
# bochs with bochs-x, mtools, dosfstools, xorriso, dosbox, Xvfb, xdotool and python3-unicorn.
# Every emulator run is bounded by `timeout`. Ends with "N passed, M failed"; the exit status is
# non-zero when anything failed. BOOT_TESTS_KEEP=1 keeps the work folder.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_tests.sh BUILD_DIR [PART...]}" && pwd)
shift
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(disk qemu-floppy-normal qemu-floppy-flawed qemu-cd-normal qemu-cd-flawed
  qemu-env qemu-720k qemu-1200k qemu-ide qemu-usb qemu-iso-ide qemu-iso-usb qemu-damaged bochs-floppy-normal bochs-floppy-flawed
  bochs-cd-normal bochs-720k bochs-1200k model)
image=$build/VELDRNX.IMG
image_720k=$build/VELDRNX-720K.IMG
image_1200k=$build/VELDRNX-1200K.IMG
seal=$here/../../src/platform/boot/seal_image.sh
iso=$build/VELDRNX.ISO
program=$build/VELDRNX.COM
sim=$build/veldranox-sim
check=(python3 "$here/../dos/dos_check.py")
run_limit=240   # seconds for one emulator run

work=$(mktemp -d /tmp/veldrnx-boot-tests.XXXXXX)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  if [ "${BOOT_TESTS_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

source "$here/../lib/checks.sh"
export MTOOLS_SKIP_CHECK=1

for f in "$image" "$image_720k" "$image_1200k" "$iso" "$program" "$sim"; do
  if [ ! -f "$f" ]; then fail "missing $f" "build the targets veldrnx_img and veldranox-sim"; finish; exit 1; fi
done
PATH=$PATH:/usr/sbin:/sbin

# relay COMMAND...: a Python checker's "ok"/"FAIL" lines (details indented below a FAIL) counted as
# this suite's checks; a checker that ends badly without saying why fails too.
relay() {
  local line name="" details=() failed_before=$checks_failed status=""
  while IFS= read -r line; do
    if [ "${line:0:6}" = "      " ] && [ -n "$name" ]; then details+=("${line:6}"); continue; fi
    if [ -n "$name" ]; then fail "$name" "${details[@]}"; name="" details=(); fi
    case "$line" in
      "ok    "*) pass "${line:6}" ;;
      "FAIL  "*) name=${line:6} ;;
      "relay status "*) status=${line#relay status } ;;
      *) echo "$line" ;;
    esac
  done < <("$@" 2>&1; echo "relay status $?")
  if [ -n "$name" ]; then fail "$name" "${details[@]}"; fi
  if [ "$status" != 0 ] && [ "$checks_failed" -eq "$failed_before" ]; then
    fail "a checker ended with status $status: ${*: -5}"
  fi
}

part_disk() {
  expect "VELDRNX.IMG: a 1.44 MB floppy image" "$(stat -c %s "$image")" 1474560
  expect "VELDRNX.IMG: the boot sector's signature" "$(od -An -tx1 -j510 -N2 "$image" | tr -d ' ')" 55aa
  fsck_out=$(fsck.fat -n "$image" 2>&1)
  fsck_status=$?
  expect "VELDRNX.IMG: fsck.fat -n finds nothing" "$fsck_status $(echo "$fsck_out" | sed -n '2,$p' | grep -vc 'files, .* clusters$')" "0 0"
  listing=$(mdir -b -i "$image" :: 2>&1)
  expect "VELDRNX.IMG: mdir lists the program and the README" "$(echo "$listing" | tr '\n' ' ')" "::/VELDRNX.COM ::/README.TXT "
  mtype -i "$image" ::VELDRNX.COM > "$work/from-image.com"
  check "VELDRNX.IMG: VELDRNX.COM on it is the built file, byte for byte" cmp -s "$work/from-image.com" "$program"
  expect "VELDRNX.IMG: README.TXT has DOS line ends" "$(mtype -i "$image" ::README.TXT | head -1 | od -An -c | grep -c '\\r')" 1
  el_torito=$(xorriso -indev "$iso" -report_el_torito plain 2>/dev/null | grep '^El Torito boot img')
  expect "VELDRNX.ISO: boots the floppy image in 1.44 MB floppy emulation" "$(echo "$el_torito" | awk '{print $8, $9}')" "y fd1.4"
  osirrox_dir=$work/iso-files
  xorriso -osirrox on -indev "$iso" -extract / "$osirrox_dir" > /dev/null 2>&1
  check "VELDRNX.ISO: the CD holds the same image" cmp -s "$osirrox_dir/VELDRNX.IMG" "$image"
  # Hybrid: its first sectors the floppy's boot sector and layer, the floppy's place in the CD (in
  # 512-byte sectors, from xorriso's 2048-byte blocks) as their hidden sectors.
  local block reserved
  reserved=$(od -An -tu2 -j14 -N2 "$image" | xargs)
  block=$(xorriso -indev "$iso" -find /VELDRNX.IMG -exec report_lba -- 2>/dev/null | awk -F' *, *' '/VELDRNX.IMG/ {print $2}')
  expect "VELDRNX.ISO: hybrid, the floppy's boot sector first, counted from the image inside" \
    "$(od -An -tu4 -j28 -N4 "$iso" | xargs) $(cmp -n 28 "$iso" "$image" && cmp -n $((reserved * 512 - 32)) -i 32 "$iso" "$image" && echo same)" \
    "$((block * 4)) same"
  local size name
  for name in VELDRNX-720K.IMG:737280 VELDRNX-1200K.IMG:1228800; do
    size=${name#*:} name=${name%:*}
    expect "$name: its floppy's size" "$(stat -c %s "$build/$name")" "$size"
    fsck_out=$(fsck.fat -n "$build/$name" 2>&1)
    expect "$name: fsck.fat -n finds nothing" "$? $(echo "$fsck_out" | sed -n '2,$p' | grep -vc 'files, .* clusters$')" "0 0"
    mtype -i "$build/$name" ::VELDRNX.COM > "$work/from-$name.com"
    check "$name: the same VELDRNX.COM" cmp -s "$work/from-$name.com" "$program"
    expect "$name: the same boot sector and layer" "$(cmp -n 496 -i 62 "$build/$name" "$image" && echo same)" same
  done
  # Sectors a track, heads and sectors in all: the drives' own figures.
  expect "VELDRNX-720K.IMG: 9 sectors a track, 2 heads, 1440 sectors" \
    "$(od -An -tu2 -j24 -N4 "$image_720k" | xargs) $(od -An -tu2 -j19 -N2 "$image_720k" | xargs)" "9 2 1440"
  expect "VELDRNX-1200K.IMG: 15 sectors a track, 2 heads, 2400 sectors" \
    "$(od -An -tu2 -j24 -N4 "$image_1200k" | xargs) $(od -An -tu2 -j19 -N2 "$image_1200k" | xargs)" "15 2 2400"
  # The seal: the program's size and CRC-32 at byte 512, little-endian (zlib's CRC, not ours).
  expect "VELDRNX.IMG: sealed with the program's size and CRC-32" "$(od -An -tx1 -j512 -N6 "$image" | tr -d ' ')" \
    "$(python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print(len(d).to_bytes(2, "little").hex() + zlib.crc32(d).to_bytes(4, "little").hex())' "$program")"
}

# The copies the runs boot: each in its own folder, with the program it holds, sealed for it (as
# the build seals its images) unless it is the built one.
# disk_copy NAME PROGRAM [ENV_TXT [IMAGE]]
disk_copy() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "${4:-$image}" "$dir/VELDRNX.IMG"
  cp "$2" "$dir/VELDRNX.COM"
  if ! cmp -s "$2" "$program"; then
    mcopy -o -i "$dir/VELDRNX.IMG" "$2" ::VELDRNX.COM
    bash "$seal" "$dir/VELDRNX.IMG"
  fi
  if [ -n "${3:-}" ]; then mcopy -i "$dir/VELDRNX.IMG" "$3" ::ENV.TXT; fi
  echo "$dir"
}
iso_of() {
  local dir=$1 root
  root=$(mktemp -d "$work/iso.XXXXXX")
  cp "$dir/VELDRNX.IMG" "$root/"
  xorriso -as mkisofs -quiet -b VELDRNX.IMG -c BOOT.CAT -o "$dir/VELDRNX.ISO" "$root" 2> "$dir/xorriso.log"
}

# The runner's shots of a branch's run, made once: sim_shots normal|flawed
sim_shots() {
  local dir=$work/sim-$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    if [ "$1" = flawed ]; then
      "$sim" --shots "$dir" --fpu flawed --keys Space,Enter,-,a,b > "$dir.log" 2>&1
    else
      "$sim" --shots "$dir" --keys Space,Enter,- > "$dir.log" 2>&1
    fi
  fi
  echo "$dir"
}
# The flawed copy of the program (the DOS suite's) in $work/FLAWED.COM, made once.
flawed_program() {
  if [ ! -f "$work/FLAWED.COM" ]; then
    "${check[@]}" flawed "$program" "$work/FLAWED.COM" > "$work/flawed.txt" 2>&1
    expect "the flawed copy of the program is made" "$([ -f "$work/FLAWED.COM" ] && echo made || cat "$work/flawed.txt")" made
  fi
}

# qemu_run BRANCH MEDIUM DIR PATH: a whole run on QEMU.
qemu_run() {
  relay timeout "$run_limit" python3 "$here/boot_run.py" qemu "$3" "$(sim_shots "${1/env/normal}")" "$1" "$2" "$4"
}

part_qemu() {
  local dir
  if ! command -v qemu-system-i386 > /dev/null; then fail "QEMU: qemu-system-i386 is installed"; return; fi
  case $1 in
    floppy-normal) dir=$(disk_copy normal "$program"); qemu_run normal floppy "$dir" "$dir/VELDRNX.IMG" ;;
    floppy-flawed) flawed_program; dir=$(disk_copy flawed "$work/FLAWED.COM")
      qemu_run flawed floppy "$dir" "$dir/VELDRNX.IMG" ;;
    cd-normal) mkdir -p "$work/cd-normal"; cp "$program" "$work/cd-normal/VELDRNX.COM"
      qemu_run normal cdrom "$work/cd-normal" "$iso" ;;
    cd-flawed) flawed_program; dir=$(disk_copy flawed "$work/FLAWED.COM"); iso_of "$dir"
      qemu_run flawed cdrom "$dir" "$dir/VELDRNX.ISO" ;;
    env)
      # ENV.TXT as a user might write it: CR LF ends, a line without "=", an empty line, a
      # lower-case name; the entries, in order, are the runner's environment.
      printf 'PATH=A:\\\r\nno87=lower case\r\na line without an equals sign\r\n\r\nNO87=   two words\r\nNO87=second\r\n' > "$work/ENV.TXT"
      dir=$(disk_copy env "$program" "$work/ENV.TXT")
      "$sim" --env 'PATH=A:\' --env 'no87=lower case' --env 'NO87=   two words' --env 'NO87=second' \
        --stdin /dev/null --stdout "$dir/expected-stdout" > /dev/null 2>&1
      qemu_run env floppy "$dir" "$dir/VELDRNX.IMG" ;;
    720k) dir=$(disk_copy 720k "$program" "" "$image_720k"); qemu_run normal floppy-720k "$dir" "$dir/VELDRNX.IMG" ;;
    1200k) dir=$(disk_copy 1200k "$program" "" "$image_1200k"); qemu_run normal floppy-1200k "$dir" "$dir/VELDRNX.IMG" ;;
    ide) dir=$(disk_copy ide "$program"); qemu_run normal ide "$dir" "$dir/VELDRNX.IMG" ;;
    usb) dir=$(disk_copy usb "$program"); qemu_run normal usb "$dir" "$dir/VELDRNX.IMG" ;;
    # The CD image written raw to a stick or a disk (hybrid).
    iso-usb | iso-ide) dir=$work/$1; mkdir -p "$dir"; cp "$program" "$dir/VELDRNX.COM"
      qemu_run normal "${1#iso-}" "$dir" "$iso" ;;
    damaged) relay timeout 600 python3 "$here/damaged_media.py" "$image" "$work/damaged" ;;
  esac
}

part_bochs() {
  local dir display medium=floppy branch=normal path
  if ! command -v bochs > /dev/null || ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
    fail "Bochs: bochs, bochs-x, Xvfb and xdotool are installed"
    return
  fi
  # A display of its own, so that parts run side by side.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  dir=$work/bochs-$1
  mkdir -p "$dir"
  case $1 in
    floppy-normal) cp "$image" "$dir/VELDRNX.IMG"; cp "$program" "$dir/VELDRNX.COM" ;;
    floppy-flawed) branch=flawed; flawed_program
      cp "$(disk_copy flawed "$work/FLAWED.COM")"/VELDRNX.* "$dir/" ;;
    cd-normal) medium=cdrom; cp "$program" "$dir/VELDRNX.COM" ;;
    720k) medium=floppy-720k; cp "$image_720k" "$dir/VELDRNX.IMG"; cp "$program" "$dir/VELDRNX.COM" ;;
    1200k) medium=floppy-1200k; cp "$image_1200k" "$dir/VELDRNX.IMG"; cp "$program" "$dir/VELDRNX.COM" ;;
  esac
  path=$dir/VELDRNX.IMG
  [ "$medium" = cdrom ] && path=$iso
  relay env DISPLAY=":$(head -1 "$work/display")" timeout "$run_limit" python3 "$here/boot_run.py" bochs \
    "$dir" "$(sim_shots $branch)" "$branch" "$medium" "$path"
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

part_model() {
  # Debian's python3-unicorn belongs to the system's python3.
  local system_python=/usr/bin/python3
  [ -x "$system_python" ] || system_python=python3
  "$system_python" "$here/boot_model.py" --probe-program > "$work/PROBE.COM"
  cp "$image" "$work/probe.img"
  mcopy -o -i "$work/probe.img" "$work/PROBE.COM" ::VELDRNX.COM
  bash "$seal" "$work/probe.img"
  relay "$system_python" "$here/boot_model.py" "$image" "$work/probe.img" "$iso"
}

for part in "${parts[@]}"; do
  echo "== $part"
  case $part in
    disk) part_disk ;;
    qemu-*) part_qemu "${part#qemu-}" ;;
    bochs-*) part_bochs "${part#bochs-}" ;;
    model) part_model ;;
    *) fail "no part $part" ;;
  esac
done

finish
