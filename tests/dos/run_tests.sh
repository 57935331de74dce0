#!/usr/bin/env bash
# The DOSBox suite: VELDRNX.COM run in DOSBox as a user would run it, with our helpers from
# tests/dos reading back what it leaves (exit codes, standard output, the text screen, the keyboard
# queue, the interrupt vectors, the x87 control word). Where the headless runner can run the same
# case, its result is the reference.
#
#   tests/dos/run_tests.sh BUILD_DIR
#
# BUILD_DIR holds VELDRNX.COM, dos/*.COM (the helpers) and veldranox-sim. Needs dosbox and
# python3; the keyed runs also need Xvfb and xdotool (skipped, and counted as failed, without
# them). Every DOSBox run is bounded by `timeout`. Ends with "N passed, M failed"; the exit status
# is non-zero when anything failed. Set DOS_TESTS_KEEP=1 to keep the work folder, and
# DOS_TESTS_PART to run only one part: headless (every run without keys), keyed (every keyed run),
# or one group of keyed runs, each with its own X display and DOSBox, so that the parts can run
# side by side: keyed-fpu (the VGA's run, without an x87, with NO87), keyed-display (the EGA, the
# CGA, 50 rows), keyed-flawed (the flawed copy's runs) or keyed-boot (DOSBox's boot of the floppy).
set -u
case "${DOS_TESTS_PART:-all}" in
  all | headless | keyed | keyed-fpu | keyed-display | keyed-flawed | keyed-boot) ;;
  *) echo "run_tests.sh: DOS_TESTS_PART is all, headless, keyed or keyed-fpu, -display, -flawed, -boot, not '$DOS_TESTS_PART'" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_tests.sh BUILD_DIR}" && pwd)
program=$build/VELDRNX.COM
helpers=$build/dos
sim=$build/veldranox-sim
check=(python3 "$here/dos_check.py")

headless_limit=60   # seconds for one DOSBox run without keys
keyed_limit=150     # seconds for one keyed run under Xvfb
stage_tries=150     # screenshots taken while waiting for one stage of a keyed run

work=$(mktemp -d /tmp/veldrnx-dos-tests.XXXXXX)
xvfb_pid=""
dosbox_pid=""

cleanup() {
  if [ -n "$dosbox_pid" ]; then kill "$dosbox_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  if [ "${DOS_TESTS_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

source "$here/../lib/checks.sh"

for f in "$program" "$helpers"/{LAUNCH,SCRDUMP,KEYDUMP,ALIVE,PLATCHK}.COM "$sim"; do
  if [ ! -f "$f" ]; then fail "missing $f" "build the targets veldrnx_com, veldrnx_dos_tests, veldranox-sim"; finish; exit 1; fi
done
command -v dosbox >/dev/null || { fail "dosbox is not installed"; finish; exit 1; }

# A case folder holds the program, the helpers, RC.BAT and the case's CASE.BAT; it is drive C:.
new_case() {
  local dir=$work/$1
  mkdir -p "$dir/capture"
  cp "$program" "$helpers"/{LAUNCH,SCRDUMP,KEYDUMP,ALIVE,PLATCHK}.COM "$here/rc.bat" "$dir/"
  : > "$dir/EMPTY.TXT"
  printf 'x' > "$dir/ONE.TXT"
  echo "$dir"
}

# write_batch DIR LINE...: CASE.BAT, with CR LF line ends.
write_batch() {
  local dir=$1
  shift
  { printf '@echo off\r\n'; for line in "$@"; do printf '%s\r\n' "$line"; done; } > "$dir/CASE.BAT"
}

# write_conf DIR MACHINE [MAPPER]: the DOSBox configuration of a case.
write_conf() {
  local dir=$1 machine=$2 mapper=${3:-}
  {
    echo "[sdl]"
    echo "output=surface"
    echo "usescancodes=false"
    [ -n "$mapper" ] && echo "mapperfile=$mapper"
    echo "[dosbox]"
    echo "machine=$machine"
    echo "captures=$dir/capture"
    echo "memsize=16"
    echo "[cpu]"
    echo "core=normal"
    echo "cputype=386"
    echo "cycles=fixed 30000"
    echo "[mixer]"
    echo "nosound=true"
    echo "[speaker]"
    echo "pcspeaker=false"
    echo "[autoexec]"
    echo "mount c \"$dir\""
    echo "c:"
    echo "call CASE.BAT"
    echo "exit"
  } > "$dir/dosbox.conf"
}

# run_headless DIR MACHINE: one DOSBox run without a window.
run_headless() {
  local dir=$1
  write_conf "$dir" "$2"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$headless_limit" \
    dosbox -conf "$dir/dosbox.conf" > "$dir/dosbox.log" 2>&1
  local status=$?
  if [ $status -eq 124 ]; then echo "      (DOSBox did not finish within $headless_limit s)"; fi
  return $status
}

# The reference: the headless runner on the same case. sim_run DIR NAME OPTIONS...
sim_run() {
  local dir=$1 name=$2
  shift 2
  mkdir -p "$dir/sim-$name"
  "$sim" --shots "$dir/sim-$name" "$@" > "$dir/sim-$name.log" 2>&1
  echo $? > "$dir/sim-$name.rc"
}

file_text() { if [ -f "$1" ]; then tr -d '\r' < "$1"; else echo "(no file $(basename "$1"))"; fi; }
report_line() { file_text "$1" | grep "^$2" ; }

# mask_address DUMP OUT: the fatal report's address blanked out of a SCRDUMP file, and
# mask_address_text TXT OUT the same for the runner's text dump: each build has its own addresses.
mask_address() {
  python3 - "$1" "$2" <<'EOF'
import re, sys
data = bytearray(open(sys.argv[1], "rb").read())
for r in range(25):
    start = 8 + r * 160
    row = bytes(data[start:start + 160:2]).decode("cp437")
    found = re.search(r"at address [0-9A-F]{4}:[0-9A-F]{4}", row)
    if found:
        for i, ch in enumerate("at address SSSS:OOOO"):
            data[start + 2 * (found.start() + i)] = ord(ch)
open(sys.argv[2], "wb").write(data)
EOF
}
mask_address_text() { sed -E 's/at address [0-9A-F]{4}:[0-9A-F]{4}/at address SSSS:OOOO/' "$1" > "$2"; }

# --- Without keys -------------------------------------------------------------------------------
if [ "${DOS_TESTS_PART:-all}" = all ] || [ "${DOS_TESTS_PART}" = headless ]; then

echo "== the build"
# -march=i386 should see to it; the suite's DOSBox runs as a 386 as well.
if [ -f "$helpers/VELDRNX.elf" ] && command -v objdump > /dev/null; then
  newer=$(objdump -d -Mi8086 "$helpers/VELDRNX.elf" |
    grep -cwE 'bswap|cmpxchg|cmpxchg8b|xadd|cpuid|rdtsc|invlpg|invd|wbinvd|cmov[a-z]+')
  expect "VELDRNX.COM uses no instruction newer than the 386" "$newer" 0
fi
size=$(stat -c %s "$program")
if [ "$size" -gt 0 ] && [ "$size" -le 65280 ]; then pass "VELDRNX.COM is a .COM file DOS loads ($size bytes)"; else fail "VELDRNX.COM size $size"; fi

echo "== the platform layer on its own (PLATCHK.COM)"
for machine in svga_s3 ega vgaonly cga; do
  dir=$(new_case "platform-$machine")
  write_batch "$dir" "PLATCHK > CHECK.TXT" "call RC.BAT CHECK.RC"
  run_headless "$dir" "$machine"
  out=$(file_text "$dir/CHECK.TXT")
  if [ "$machine" = cga ]; then
    expect "platform on $machine: the graphics mode is refused" "$(echo "$out" | grep -c '^graphics refused')" 1
  fi
  expect "platform on $machine: every check holds" "$(echo "$out" | grep '^FAIL\|^checks failed')" "checks failed 0"
  expect "platform on $machine: exit code 0 through ERRORLEVEL" "$(file_text "$dir/CHECK.RC")" 0
done

dir=$(new_case divide)
write_batch "$dir" "PLATCHK DIVIDE > CHECK.TXT" "call RC.BAT CHECK.RC"
run_headless "$dir" svga_s3
site=$(file_text "$dir/CHECK.TXT" | sed -n 's/^divide site //p')
expect "divide error: the fatal report names the faulting instruction" \
  "$(file_text "$dir/CHECK.TXT" | sed -n 's/^fatal //p')" "Division by zero at $site"

echo "== start-up, exit codes and standard input"
dir=$(new_case banner)
write_batch "$dir" "LAUNCH RUN.REP VELDRNX.COM < EMPTY.TXT" "call RC.BAT RUN.RC" "SCRDUMP RUN.SCR" \
  "VELDRNX < EMPTY.TXT > OUT.TXT" "call RC.BAT OUT.RC"
run_headless "$dir" svga_s3
sim_run "$dir" banner --stdin "$dir/EMPTY.TXT"
expect "empty standard input: exit code as the runner's, through ERRORLEVEL" "$(file_text "$dir/RUN.RC")" "$(cat "$dir/sim-banner.rc")"
expect "empty standard input, run from the batch file: exit code" "$(file_text "$dir/OUT.RC")" "$(cat "$dir/sim-banner.rc")"
expect "empty standard input: nothing on standard output" "$(file_text "$dir/OUT.TXT")" ""
if "${check[@]}" screen "$dir/RUN.SCR" "$dir"/sim-banner/*end.txt "$dir"/sim-banner/*end.attr > "$dir/screen.txt"; then
  pass "empty standard input: the run ends at the banner, screen as the runner's"
else
  fail "empty standard input: the run ends at the banner, screen as the runner's" "$(cat "$dir/screen.txt")"
fi
expect "empty standard input: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
expect "hardware unit: the x87 is used and reinitialised at the end" "$(report_line "$dir/RUN.REP" control)" "control 0273 037F"

dir=$(new_case nofpu)
write_batch "$dir" "LAUNCH RUN.REP -nofpu VELDRNX.COM < EMPTY.TXT" "call RC.BAT RUN.RC"
run_headless "$dir" svga_s3
expect "no unit in the equipment word: exit code 0" "$(file_text "$dir/RUN.RC")" 0
expect "no unit in the equipment word: no x87 instruction runs" "$(report_line "$dir/RUN.REP" control)" "control 0273 0273"
expect "no unit in the equipment word: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"

echo "== the NO87 environment entry"
# name|environment entries, separated by ";"
no87_cases=(
  "blanks|EDITOR=none;NO87=   with blanks first"
  "empty|NO87="
  "all-blank|NO87=     "
  "lower-case|no87=lower case does not count"
  "inner|XNO87=inside an entry does not count"
  "first-wins|NO87=first;NO87=second"
  "after-others|XNO87=no;no87=no;NO87=  yes"
)
for case_line in "${no87_cases[@]}"; do
  IFS="|" read -r name entries <<< "$case_line"
  IFS=';' read -r -a entry_list <<< "$entries"
  dir=$(new_case "no87-$name")
  sim_args=()
  : > "$dir/ENV.TXT"
  for entry in "${entry_list[@]}"; do
    printf '%s\r\n' "$entry" >> "$dir/ENV.TXT"
    sim_args+=(--env "$entry")
  done
  write_batch "$dir" "LAUNCH RUN.REP -env ENV.TXT VELDRNX.COM < EMPTY.TXT > OUT.TXT"
  run_headless "$dir" svga_s3
  sim_run "$dir" ref "${sim_args[@]}" --stdin "$dir/EMPTY.TXT" --stdout "$dir/sim-out.txt"
  expect "NO87 $name: standard output as the runner's" "$(file_text "$dir/OUT.TXT")" "$(file_text "$dir/sim-out.txt")"
  if grep -q '^NO87=' "$dir/ENV.TXT"; then wanted="control 0273 0273"; else wanted="control 0273 037F"; fi
  expect "NO87 $name: hardware unit or emulation as the entry says" "$(report_line "$dir/RUN.REP" control)" "$wanted"
done

dir=$(new_case no87-set)
write_batch "$dir" "set NO87=   typed with SET" "VELDRNX < EMPTY.TXT > OUT.TXT" "call RC.BAT OUT.RC"
run_headless "$dir" svga_s3
expect "NO87 set in COMMAND.COM: the value without its blanks" "$(file_text "$dir/OUT.TXT")" "typed with SET"
expect "NO87 set in COMMAND.COM: exit code 0" "$(file_text "$dir/OUT.RC")" 0

echo "== DOS versions"
for version in "2 0|2.0" "1 10|1.10" "2 10|2.10" "3 30|3.30"; do
  IFS='|' read -r dosbox_version sim_version <<< "$version"
  dir=$(new_case "ver-${sim_version}")
  write_batch "$dir" "ver set $dosbox_version" "VELDRNX < EMPTY.TXT > OUT.TXT" "call RC.BAT OUT.RC" \
    "LAUNCH RUN.REP VELDRNX.COM < EMPTY.TXT > OUT2.TXT"
  run_headless "$dir" svga_s3
  sim_run "$dir" ref --dos "$sim_version" --stdin "$dir/EMPTY.TXT" --stdout "$dir/sim-out.txt"
  expect "DOS $sim_version: standard output as the runner's" "$(file_text "$dir/OUT.TXT")" "$(file_text "$dir/sim-out.txt")"
  expect "DOS $sim_version: exit code as the runner's, through ERRORLEVEL" "$(file_text "$dir/OUT.RC")" "$(cat "$dir/sim-ref.rc")"
  expect "DOS $sim_version: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
done

echo "== too little memory"
# LOADFIX -600 leaves less free memory than the program's image, data and stack take (about
# 34 KiB): the refusal, and an exit code a batch file can tell from a whole run.
dir=$(new_case low-memory)
write_batch "$dir" "loadfix -600" "VELDRNX < EMPTY.TXT > OUT.TXT" "call RC.BAT OUT.RC"
run_headless "$dir" svga_s3
expect "too little memory: the refusal line" "$(file_text "$dir/OUT.TXT")" "Not enough memory"
expect "too little memory: exit code 1" "$(file_text "$dir/OUT.RC")" 1

echo "== the boot floppy as a DOS disk"
# VELDRNX.IMG mounted as drive A:, the program run from it as a user would under DOS.
dir=$(new_case imgmount)
if [ -f "$build/VELDRNX.IMG" ]; then
  cp "$build/VELDRNX.IMG" "$dir/"
  write_batch "$dir" "imgmount a VELDRNX.IMG -t floppy" "dir /b a:\ > DIR.TXT" \
    "A:\VELDRNX.COM < EMPTY.TXT > OUT.TXT" "call RC.BAT OUT.RC" "SCRDUMP RUN.SCR"
  run_headless "$dir" svga_s3
  sim_run "$dir" ref --stdin "$dir/EMPTY.TXT" --stdout "$dir/sim-out.txt"
  expect "imgmount: DOS lists the program and the README on A:" "$(file_text "$dir/DIR.TXT" | tr '\n' ' ')" "VELDRNX.COM README.TXT "
  expect "imgmount: A:\VELDRNX.COM's exit code as the runner's" "$(file_text "$dir/OUT.RC")" "$(cat "$dir/sim-ref.rc")"
  if "${check[@]}" screen "$dir/RUN.SCR" "$dir"/sim-ref/*end.txt "$dir"/sim-ref/*end.attr > "$dir/screen.txt"; then
    pass "imgmount: the banner from A:, as the runner's"
  else
    fail "imgmount: the banner from A:, as the runner's" "$(cat "$dir/screen.txt")"
  fi
else
  fail "imgmount: $build/VELDRNX.IMG is built" "build the target veldrnx_img"
fi

echo "== start-up text modes"
# name|LAUNCH options|runner options|the mode wanted after the run. The run ends at the banner, so
# the start-up mode stays: 40 columns (the banner wrapped at column 40, as the runner wraps it)
# and 50 rows (the banner as in 80x25).
for start in "mode0|-mode 0|--start-mode 0|00h 40x25" "mode1|-mode 1|--start-mode 1|01h 40x25" \
  "rows50|-mode 3 -rows50||03h 80x50"; do
  IFS='|' read -r name launch_options sim_options shape <<< "$start"
  dir=$(new_case "start-$name")
  write_batch "$dir" "LAUNCH RUN.REP $launch_options VELDRNX.COM < EMPTY.TXT" "SCRDUMP RUN.SCR"
  run_headless "$dir" svga_s3
  # shellcheck disable=SC2086  # the runner's options are words
  sim_run "$dir" ref $sim_options --stdin "$dir/EMPTY.TXT"
  if "${check[@]}" screen "$dir/RUN.SCR" "$dir"/sim-ref/*end.txt "$dir"/sim-ref/*end.attr "$shape" > "$dir/screen.txt"; then
    pass "start in $shape: the whole banner, as the runner's"
  else
    fail "start in $shape: the whole banner, as the runner's" "$(cat "$dir/screen.txt")"
  fi
  if [ "$name" != rows50 ]; then
    # Typed from the banner: its first line goes on in row 2, the figures' last in row 12.
    expect "start in $shape: the banner's first line wraps after column 40" \
      "$("${check[@]}" row "$dir/RUN.SCR" 1)|$("${check[@]}" row "$dir/RUN.SCR" 2)" \
      "    Okay folks.  Sorry for the hassle, b|ut finally here's a working"
    expect "start in $shape: the figures' last line wraps after column 40" \
      "$("${check[@]}" row "$dir/RUN.SCR" 12)" "  OF ..."
  fi
  expect "start in $shape: exit code 0" "$(report_line "$dir/RUN.REP" exit)" "exit 0"
  expect "start in $shape: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
done

echo "== a CGA display"
dir=$(new_case cga)
write_batch "$dir" "VELDRNX < ONE.TXT" "call RC.BAT RUN.RC" "SCRDUMP RUN.SCR" \
  "LAUNCH RUN.REP VELDRNX.COM < ONE.TXT > OUT.TXT"
run_headless "$dir" cga
sim_run "$dir" ref --display cga --stdin "$dir/ONE.TXT"
expect "CGA: exit code as the runner's" "$(file_text "$dir/RUN.RC")" "$(cat "$dir/sim-ref.rc")"
mask_address "$dir/RUN.SCR" "$dir/RUN.MASKED"
mask_address_text "$(ls "$dir"/sim-ref/*end.txt | head -1)" "$dir/sim-end.txt"
if "${check[@]}" screen "$dir/RUN.MASKED" "$dir/sim-end.txt" "$dir"/sim-ref/*end.attr > "$dir/screen.txt"; then
  pass "CGA: the fatal report over the banner, as the runner's"
else
  fail "CGA: the fatal report over the banner, as the runner's" "$(cat "$dir/screen.txt")"
fi
expect "CGA: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
# DOS sends its console output (INT 21h/06h) to standard output, so a redirected run finds the
# report in its file.
expect "CGA, standard output redirected: the report goes with it" \
  "$(file_text "$dir/OUT.TXT" | grep -cE '^Illegal function call in module VELDRNX3 at address [0-9A-F]{4}:[0-9A-F]{4}$')" 1

fi

# --- Keyed runs under Xvfb ------------------------------------------------------------------------
# keyed_part GROUP: whether DOS_TESTS_PART asks for that group of keyed runs.
keyed_part() {
  case "${DOS_TESTS_PART:-all}" in all | keyed | "keyed-$1") return 0 ;; *) return 1 ;; esac
}

if keyed_part fpu || keyed_part display || keyed_part flawed || keyed_part boot; then

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  fail "keyed runs" "Xvfb and xdotool are needed for them"
  finish
  exit 1
fi

# Our own X server, on a display number it picks itself; -noreset, so that a DOSBox starting
# just as the previous one has gone does not meet a server in the middle of its reset.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"

# Only these keys reach the guest; F12 takes DOSBox's screenshot and reaches nothing.
mapper=$work/keys.map
cat > "$mapper" <<'EOF'
hand_scrshot "key 293"
key_space "key 32"
key_enter "key 13"
key_z "key 122"
key_lshift "key 304"
key_a "key 97"
key_b "key 98"
EOF

# The program as a flawed Pentium runs it: a copy whose held correct quotient is the flawed
# Pentium's 4195835/3145727, so that DOSBox's correct quotient differs from it and the probe's
# comparison answers Flawed. Exactly one place in the file holds the double, and nothing else
# changes.
flawed_program=$work/FLAWED.COM
if keyed_part flawed || keyed_part boot; then
  "${check[@]}" flawed "$program" "$flawed_program" > "$work/flawed.txt" 2>&1
  expect "flawed copy: the held quotient found once and replaced, the rest unchanged" \
    "$([ -f "$flawed_program" ] && echo made || cat "$work/flawed.txt")" made
fi

# The DOSBox window as it is now: SDL may open a new one when the video mode changes.
press() {
  local window
  window=$(DISPLAY=$display xdotool search --onlyvisible --class dosbox 2>/dev/null | head -1)
  [ -n "$window" ] && DISPLAY=$display xdotool key --window "$window" "$1" 2>> "$work/xdotool.log"
}

# shot DIR: takes a DOSBox screenshot and prints its path (nothing when none came).
shot() {
  local dir=$1 before after
  before=$(ls "$dir/capture" | wc -l)
  press F12
  for _ in $(seq 60); do
    after=$(ls "$dir/capture" | wc -l)
    if [ "$after" -gt "$before" ]; then sleep 0.05; ls -t "$dir"/capture/*.png | head -1; return; fi
    sleep 0.05
  done
}

# wait_stage DIR STAGE: screenshots until one shows STAGE; prints its path, fails after the tries
# or when DOSBox has gone.
wait_stage() {
  local dir=$1 wanted=$2 picture
  for _ in $(seq "$stage_tries"); do
    kill -0 "$dosbox_pid" 2> /dev/null || return 1
    picture=$(shot "$dir")
    if [ -n "$picture" ] && [ "$("${check[@]}" stage "$picture")" = "$wanted" ]; then echo "$picture"; return 0; fi
  done
  return 1
}

# start_dosbox DIR: DOSBox on our display, in the background (dosbox_pid), once its window shows.
# A start that cannot reach the X server is tried again.
start_dosbox() {
  local dir=$1 attempt
  for attempt in 1 2 3; do
    DISPLAY=$display SDL_AUDIODRIVER=dummy timeout "$keyed_limit" dosbox -conf "$dir/dosbox.conf" \
      > "$dir/dosbox.log" 2>&1 &
    dosbox_pid=$!
    for _ in $(seq 100); do
      DISPLAY=$display xdotool search --onlyvisible --class dosbox > /dev/null 2>&1 && return 0
      kill -0 "$dosbox_pid" 2> /dev/null || break
      sleep 0.1
    done
    kill "$dosbox_pid" 2> /dev/null
    wait "$dosbox_pid" 2> /dev/null
    echo "      (DOSBox start $attempt failed: $(tail -1 "$dir/dosbox.log"))"
    sleep 1
  done
  return 1
}

# chart_check NAME PICTURE DIR STAGE: a DOSBox picture of the chart against the runner's picture of
# STAGE (prompt or mark) in DIR/sim-ref.
chart_check() {
  local name=$1 picture=$2 dir=$3 stage=$4
  if "${check[@]}" chart "$picture" "$(ls "$dir"/sim-ref/*-"$stage".png | head -1)" > "$dir/$stage.txt"; then
    pass "$name"
  else
    fail "$name" "$(cat "$dir/$stage.txt")"
  fi
}

# type_run NAME DIR VERDICT: types the whole run into the DOSBox window as a user would, checking
# each stage on the way: the banner (a lone Shift, then Space), the chart with its prompt,
# the verdict mark and, for flawed, the two pages (the warning line blinking on page 1). Leaves the
# pictures of the chart with its prompt and with the mark in chart and mark; fails at the first
# stage that does not show.
type_run() {
  local name=$1 dir=$2 verdict=$3
  if wait_stage "$dir" banner > /dev/null; then
    # Keys are handled in order: had the Shift ended the banner wait, the Space after it would be
    # left in the queue (checked after the keyed runs) instead of being the banner key, consumed.
    press shift
    press space
  else
    fail "$name: the banner shows"
    return 1
  fi
  if wait_stage "$dir" prompt > /dev/null; then
    sleep 0.5  # the prompt is the chart's last text; the wait for the key follows at once
    chart=$(shot "$dir")
    press Return
  else
    fail "$name: the chart with its prompt shows"
    return 1
  fi
  if wait_stage "$dir" "mark-$verdict" > /dev/null; then
    mark=$(shot "$dir")  # a second picture, surely after both strokes of the X
  else
    fail "$name: the verdict mark shows"
    return 1
  fi
  if [ "$verdict" = flawed ]; then
    local page key
    for page in "1 a" "2 b"; do
      read -r page key <<< "$page"
      if wait_stage "$dir" "page$page" > /dev/null; then
        sleep 0.5
        [ "$page" = 1 ] && expect "$name: the warning line blinks on the screen" "$(blink_phases "$dir")" "hidden shown"
        press "$key"
      else
        fail "$name: page $page shows"
        return 1
      fi
    done
  fi
}

# keyed_run NAME MACHINE LAUNCH_OPTIONS VERDICT SIM_OPTIONS...: the whole run, keys typed as a
# user would. VERDICT normal, or flawed for the flawed copy: its two page waits are ended by a
# and b, and LAUNCH pictures the text screen at every key.
keyed_run() {
  local name=$1 machine=$2 launch_options=$3 verdict=$4
  shift 4
  local dir sim_keys="Space,Enter,-" queued="0D1C"
  dir=$(new_case "keyed-$name")
  [ -f "$work/env-$name.txt" ] && cp "$work/env-$name.txt" "$dir/ENV.TXT"
  if [ "$verdict" = flawed ]; then
    cp "$flawed_program" "$dir/VELDRNX.COM"
    launch_options="$launch_options -keyshots RUN.KSH"
    sim_keys="$sim_keys,a,b"
    queued="0D1C 611E 6230"
  fi
  write_batch "$dir" "LAUNCH RUN.REP $launch_options VELDRNX.COM" "SCRDUMP RUN.SCR" "KEYDUMP RUN.KEY" "ALIVE AFTER"
  write_conf "$dir" "$machine" "$mapper"
  if ! start_dosbox "$dir"; then
    fail "keyed $name: DOSBox starts in its window"
    return
  fi

  local ok=1 chart mark
  type_run "keyed $name" "$dir" "$verdict" || ok=0
  if [ $ok = 1 ]; then
    for _ in $(seq 300); do [ -f "$dir/AFTER.RDY" ] && break; sleep 0.1; done
    sleep 0.3
    press z
  fi
  wait "$dosbox_pid"
  local status=$?
  [ $status -eq 124 ] && fail "keyed $name: DOSBox did not finish within $keyed_limit s"
  [ $ok = 1 ] || return

  sim_run "$dir" ref --keys "$sim_keys" "$@"
  chart_check "keyed $name: the chart in DOSBox agrees with the runner's" "$mark" "$dir" mark
  chart_check "keyed $name: the chart with its prompt agrees with the runner's" "$chart" "$dir" prompt
  # end_shape: the mode the run ends in, when not 80x25 (the start-up mode put back); end_blank:
  # a blank screen wanted after the run (a mode the runner does not model was set again).
  local end_text end_attr
  end_text=$(ls "$dir"/sim-ref/*end.txt | head -1)
  end_attr=$(ls "$dir"/sim-ref/*end.attr | head -1)
  if [ -n "${end_blank:-}" ]; then
    for _ in $(seq 25); do printf '%80s\n' ""; done > "$dir/blank.txt"
    for _ in $(seq 25); do printf '07%.0s' $(seq 80); echo; done > "$dir/blank.attr"
    end_text=$dir/blank.txt
    end_attr=$dir/blank.attr
  fi
  if "${check[@]}" screen "$dir/RUN.SCR" "$end_text" "$end_attr" "${end_shape:-03h 80x25}" > "$dir/screen.txt"; then
    pass "keyed $name: the text screen after the run, as the runner's"
  else
    fail "keyed $name: the text screen after the run, as the runner's" "$(cat "$dir/screen.txt")"
  fi
  expect "keyed $name: exit code 0" "$(report_line "$dir/RUN.REP" exit)" "exit 0"
  if [ "$verdict" = flawed ]; then keyed_pages "$name" "$dir"; fi
  local keys_left
  keys_left=$("${check[@]}" keys "$dir/RUN.KEY")
  expect "keyed $name: a lone Shift does not end the banner wait (the Space after it does)" \
    "$(tr ' ' '\n' <<< "$keys_left" | grep -c '^2039$')" 0
  expect "keyed $name: the keys that ended the waits are still queued" "$keys_left" "$queued"
  expect "keyed $name: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
  expect "keyed $name: the next program's clock and keyboard work" "$(file_text "$dir/AFTER.TXT" | tr '\n' ' ')" "ticks ok key 7A2C "
  echo "$dir" > "$work/last-keyed"
}

# blink_phases DIR: screenshots of page 1 until row 1 has been seen both shown and hidden (or the
# tries are used up); prints the phases seen.
blink_phases() {
  local dir=$1 seen="" picture
  for _ in $(seq 40); do
    picture=$(shot "$dir")
    [ -n "$picture" ] && seen+="$("${check[@]}" warning "$picture")"$'\n'
    [ "$(echo "$seen" | sort -u | grep -c .)" -eq 2 ] && break
  done
  echo "$seen" | sort -u | grep . | tr '\n' ' ' | sed 's/ $//'
}

# keyed_pages NAME DIR: the flaw pages as the program showed them while it waited for a and b
# (the last two of LAUNCH's pictures in text mode), against the runner's pages.
keyed_pages() {
  local name=$1 dir=$2 count
  count=$("${check[@]}" split "$dir/RUN.KSH" "$dir/KEY" 2>&1)
  if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 2 ]; then
    fail "keyed $name: pictures of the screen at the page keys" "got: $count"
    return
  fi
  local page shot cursor
  for page in "1 $((count - 1)) 21" "2 $count 19"; do
    read -r page shot cursor <<< "$page"
    if "${check[@]}" screen "$dir/KEY$shot.SCR" "$dir"/sim-ref/*-page$page.txt "$dir"/sim-ref/*-page$page.attr > "$dir/page$page.txt"; then
      pass "keyed $name: page $page during its wait, as the runner's"
    else
      fail "keyed $name: page $page during its wait, as the runner's" "$(cat "$dir/page$page.txt")"
    fi
    expect "keyed $name: the cursor during the wait of page $page" "$("${check[@]}" cursor "$dir/KEY$shot.SCR")" "row $cursor column 1"
  done
  expect "keyed $name: the warning line blinks in light red on black (attribute 8Ch)" \
    "$("${check[@]}" attributes "$dir/KEY$((count - 1)).SCR" 1 | cut -c1-110)" "$(printf '8C%.0s' $(seq 55))"
}

# The fatal report on a display without the graphics mode, both handles the console: it asks for
# a key, which is typed until the program has gone (keys typed during its short delay are
# emptied out of the queue, so the first few may be lost).
keyed_cga() {
  local dir
  dir=$(new_case keyed-cga)
  write_batch "$dir" "LAUNCH RUN.REP VELDRNX.COM" "SCRDUMP RUN.SCR" "ALIVE AFTER"
  write_conf "$dir" cga "$mapper"
  if ! start_dosbox "$dir"; then
    fail "keyed cga: DOSBox starts in its window"
    return
  fi
  if wait_stage "$dir" banner > /dev/null; then
    press space
    for _ in $(seq 60); do
      [ -f "$dir/AFTER.RDY" ] && break
      sleep 0.5
      press z
    done
    sleep 0.3
    press z
  else
    fail "keyed cga: the banner shows"
  fi
  wait "$dosbox_pid"
  [ $? -eq 124 ] && fail "keyed cga: DOSBox did not finish within $keyed_limit s"
  sim_run "$dir" ref --display cga --keys "Space,z"
  mask_address "$dir/RUN.SCR" "$dir/RUN.MASKED"
  mask_address_text "$(ls "$dir"/sim-ref/*end.txt | head -1)" "$dir/sim-end.txt"
  if "${check[@]}" screen "$dir/RUN.MASKED" "$dir/sim-end.txt" "$dir"/sim-ref/*end.attr > "$dir/screen.txt"; then
    pass "keyed cga: the report and its key prompt over the banner, as the runner's"
  else
    fail "keyed cga: the report and its key prompt over the banner, as the runner's" "$(cat "$dir/screen.txt")"
  fi
  expect "keyed cga: exit code 0 after the report" "$(report_line "$dir/RUN.REP" exit)" "exit 0"
  expect "keyed cga: every vector put back" "$(report_line "$dir/RUN.REP" changed)" "changed"
  expect "keyed cga: the next program's clock and keyboard work" "$(file_text "$dir/AFTER.TXT" | tr '\n' ' ')" "ticks ok key 7A2C "
}

# keyed_boot VERDICT: DOSBox's `boot` of the floppy (for flawed, a copy holding the flawed
# program), the whole run typed as a user would, no DOS at all. The charts against the runner's
# pictures; the last screen's rows, as the runner's with the layer's line lit just below them.
keyed_boot() {
  local verdict=$1 dir keys="Space,Enter,-" sim_options=()
  dir=$(new_case "boot-$verdict")
  if [ ! -f "$build/VELDRNX.IMG" ] || ! command -v mcopy > /dev/null; then
    fail "boot $verdict: $build/VELDRNX.IMG and mtools are there"
    return
  fi
  cp "$build/VELDRNX.IMG" "$dir/"
  if [ "$verdict" = flawed ]; then
    MTOOLS_SKIP_CHECK=1 mcopy -o -i "$dir/VELDRNX.IMG" "$flawed_program" ::VELDRNX.COM
    # The layer boots only the program the image is sealed for.
    bash "$here/../../src/platform/boot/seal_image.sh" "$dir/VELDRNX.IMG"
    keys="$keys,a,b"
    sim_options=(--fpu flawed)
  fi
  write_batch "$dir" "boot VELDRNX.IMG"
  write_conf "$dir" svga_s3 "$mapper"
  if ! start_dosbox "$dir"; then
    fail "boot $verdict: DOSBox starts in its window"
    return
  fi
  local ok=1 chart mark end=""
  type_run "boot $verdict" "$dir" "$verdict" || ok=0
  # The last screen: the all-clear line or page 3, the notice (and the layer's line below).
  if [ $ok = 1 ] && wait_stage "$dir" text > /dev/null; then
    sleep 1  # the layer's line follows the program's end at once
    end=$(shot "$dir")
  else
    [ $ok = 1 ] && fail "boot $verdict: the last screen shows"
    ok=0
  fi
  kill "$dosbox_pid" 2> /dev/null
  wait "$dosbox_pid" 2> /dev/null
  dosbox_pid=""
  [ $ok = 1 ] || return
  sim_run "$dir" ref --keys "$keys" "${sim_options[@]}"
  chart_check "boot $verdict: the chart with its prompt agrees with the runner's" "$chart" "$dir" prompt
  chart_check "boot $verdict: the chart with the verdict mark agrees with the runner's" "$mark" "$dir" mark
  expect "boot $verdict: the last screen's rows as the runner's, the layer's line just below" \
    "$("${check[@]}" lit "$end")" "$("${check[@]}" lit "$(ls "$dir"/sim-ref/*-end.txt | head -1)" below)"
}

echo "== keyed runs in a DOSBox window"
if keyed_part fpu; then
  keyed_run vga svga_s3 "" normal
  expect "keyed vga: the x87 ran the probe and was reinitialised" "$(report_line "$(cat "$work/last-keyed")/RUN.REP" control)" "control 0273 037F"
  keyed_run nofpu svga_s3 "-nofpu" normal --fpu none
  expect "keyed nofpu: no x87 instruction in the whole run" "$(report_line "$(cat "$work/last-keyed")/RUN.REP" control)" "control 0273 0273"
  printf 'NO87=\r\n' > "$work/env-no87.txt"
  keyed_run no87 svga_s3 "-env ENV.TXT" normal --env "NO87="
  expect "keyed NO87: no x87 instruction in the whole run" "$(report_line "$(cat "$work/last-keyed")/RUN.REP" control)" "control 0273 0273"
fi
if keyed_part display; then
  keyed_run ega ega "" normal --display ega
  keyed_cga
  # Started in 50 rows: the end puts 80x50 back (blank, as a mode set leaves it).
  end_shape="03h 80x50" end_blank=1 keyed_run fifty svga_s3 "-mode 3 -rows50" normal
fi
if keyed_part flawed; then
  keyed_run flawed svga_s3 "" flawed --fpu flawed
  expect "keyed flawed: the x87 ran the probe and was reinitialised" "$(report_line "$(cat "$work/last-keyed")/RUN.REP" control)" "control 0273 037F"
  # Started in 40 columns (the flawed copy, for its pages): the banner wraps there, the pages are
  # in screen mode 0, 80x25, the end puts mode 1 back.
  end_shape="01h 40x25" keyed_run forty svga_s3 "-mode 1" flawed --fpu flawed --start-mode 1
fi
if keyed_part boot; then
  keyed_boot normal
  keyed_boot flawed
fi

fi

finish
