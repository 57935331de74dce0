#!/usr/bin/env bash
# The census at its edges: its figures against typed ones, torn blocks, damaged and foreign
# checkpoints (their content checked, not only their form), a full device, a read-only file, a
# second census on a held file, devices and FIFOs, the stop signals, whole-or-nothing pictures and
# lists, and the options' numbers.
set -u
census=$(realpath "${1:?usage: run_tests.sh path/to/veldranox-census}")
source "$(dirname "$0")/../lib/checks.sh"
make_work_folder
cd "$work" || exit 1

slice=(--divisors 24568:8 --threads 1 --no-progress --plot /dev/null)

run() {  # expected exit code, then the census's arguments; output in out, err
  local expected=$1
  shift
  "$census" "$@" >out 2>err
  local code=$?
  [ "$code" -eq "$expected" ] || { echo "  exit $code, wanted $expected: $*"; cat err; return 1; }
}

figures() {  # the figure lines of the last run's output
  grep -E '^  (wrong|accurate|reach|pairs|least)' out
}

# The reference: the slice in one go, no checkpoint kept.
"$census" "${slice[@]}" --checkpoint /dev/null >reference.out 2>&1 || { echo "reference run failed"; exit 1; }
grep -E '^  (wrong|accurate|reach|pairs|least)' reference.out >reference
grep -q '^  wrong at extended (64 bits)    912$' reference || { echo "unexpected reference"; cat reference.out; exit 1; }
"$census" "${slice[@]}" --checkpoint whole.ckpt >/dev/null 2>&1 || { echo "whole run failed"; exit 1; }

# Cut a real checkpoint inside its last block: the 'D' line and some of the block's 'P' lines go.
torn_block_is_cut_back() {
  local last_d
  last_d=$(grep -n '^D' whole.ckpt | tail -n 2 | head -n 1 | cut -d: -f1)
  head -n $((last_d + 10)) whole.ckpt >torn.ckpt
  for round in 1 2; do
    run 0 "${slice[@]}" --checkpoint torn.ckpt || return 1
    figures | cmp -s - reference || { echo "  round $round:"; figures; return 1; }
  done
  cmp -s torn.ckpt whole.ckpt
}

# The last line cut short, in the middle of a 'P' line.
short_last_line_is_cut_back() {
  local size
  size=$(head -n 300 whole.ckpt | wc -c)
  head -c $((size - 7)) whole.ckpt >short.ckpt
  run 0 "${slice[@]}" --checkpoint short.ckpt || return 1
  figures | cmp -s - reference || return 1
  cmp -s short.ckpt whole.ckpt
}

foreign_empty_headerless_files_are_left_alone() {
  printf 'no newline at all' >f1
  head -c 5000 /dev/urandom >f2
  : >f3
  printf 'notes\nP 800BF5 BFFFFC 8 20 111\n' >f4
  for f in f1 f2 f3 f4; do
    cp "$f" "$f.before"
    run 2 "${slice[@]}" --checkpoint "$f" || return 1
    [ "$(wc -l <err)" -eq 1 ] && grep -q "checkpoint $f" err || { cat err; return 1; }
    cmp -s "$f" "$f.before" || { echo "  $f changed"; return 1; }
    [ "$f" != f3 ] || grep -q 'is empty' err || return 1
  done
}

bad_lines_refuse_with_their_number() {
  local bad
  for bad in 'P 800BF3 BFFFFC 8 -100 111' 'P 800BF3 BFFFFC 8 300 111' 'P 800BF3 BFFFFC 99 20 111' \
    'P 800BF3 ABCDEF 8 20 111' 'P 7FFFFF BFFFFC 8 20 111' 'P 800BF3 BFFFFC 8 20 121' \
    'D 123456' 'Q 1'; do
    { head -n 1 whole.ckpt; echo "$bad"; echo 'D BFFFFC'; } >bad.ckpt
    cp bad.ckpt bad.before
    run 2 "${slice[@]}" --checkpoint bad.ckpt || return 1
    grep -q 'bad.ckpt line 2: ' err || { echo "  '$bad':"; cat err; return 1; }
    cmp -s bad.ckpt bad.before || return 1
  done
  # A block's 'P' lines belong to its divisor; a divisor is finished once.
  { head -n 1 whole.ckpt; echo 'D BFFFF8 0 811C9DC5'; echo 'D BFFFF8 0 811C9DC5'; } >twice.ckpt
  run 2 "${slice[@]}" --checkpoint twice.ckpt && grep -q 'line 3: divisor BFFFF8 is finished twice' err
}

another_slice_is_refused() {
  cp whole.ckpt other.ckpt
  run 2 --divisors 24568:4 --threads 1 --no-progress --plot /dev/null --checkpoint other.ckpt || return 1
  grep -q 'is for another slice' err && cmp -s other.ckpt whole.ckpt
}

full_device_fails() {
  run 1 "${slice[@]}" --checkpoint /dev/full || return 1
  grep -q '^veldranox-census: cannot write checkpoint /dev/full: No space left on device$' err &&
    ! grep -q 'wrong at' out
}

figures_to_a_full_device_fail() {
  "$census" "${slice[@]}" --checkpoint whole.ckpt >/dev/full 2>err
  [ $? -eq 1 ] && grep -q 'standard output' err
}

read_only_finished_checkpoint_is_read() {
  cp whole.ckpt ro.ckpt
  chmod 444 ro.ckpt
  as_another_user "$census" "${slice[@]}" --checkpoint ro.ckpt >out 2>err || { echo "  read-only:"; cat err; return 1; }
  figures | cmp -s - reference || return 1
  # An unfinished one cannot be: the census could not record its work.
  head -n 3 whole.ckpt >ro-part.ckpt
  chmod 444 ro-part.ckpt
  as_another_user "$census" "${slice[@]}" --checkpoint ro-part.ckpt >out 2>err
  [ $? -eq 1 ] && grep -q 'cannot write checkpoint ro-part.ckpt' err
}

# A checkpoint on a read-only file system (a tmpfs mounted again read-only, in a mount namespace
# of its own) is told as such, not as a permission. Skipped where no namespace can be made.
read_only_file_system_is_named() {
  if ! unshare -m true 2>/dev/null; then
    echo "  (no mount namespace here: not checked)"
    return 0
  fi
  head -n 3 whole.ckpt >rofs-part.ckpt
  mkdir -p rofs
  unshare -m sh -c 'mount -t tmpfs tmpfs rofs && cp rofs-part.ckpt whole.ckpt rofs/ &&
    mount -o remount,ro rofs && exec "$@"' sh "$census" "${slice[@]}" --checkpoint rofs/rofs-part.ckpt \
    >out 2>err
  local code=$?
  [ $code -eq 1 ] && grep -q '^veldranox-census: cannot write checkpoint rofs/rofs-part.ckpt: Read-only file system' err ||
    { echo "  exit $code:"; cat err; return 1; }
  # A finished one is read back there as from a read-only file.
  unshare -m sh -c 'mount -t tmpfs tmpfs rofs && cp whole.ckpt rofs/ && mount -o remount,ro rofs &&
    exec "$@"' sh "$census" "${slice[@]}" --checkpoint rofs/whole.ckpt >out 2>err || { cat err; return 1; }
  figures | cmp -s - reference
}

# A picture or list named on the checkpoint, however spelled, or on each other: refused before
# anything is written, the finished census kept.
outputs_on_the_checkpoint_are_refused() {
  cp whole.ckpt kept.ckpt
  ln -sf kept.ckpt kept-link
  mkdir -p sub
  local -a cases=(
    "--plot|kept.ckpt"
    "--list|./kept.ckpt"
    "--plot|kept-link"
    "--table-plot|$PWD/kept.ckpt"
    "--list|sub/../kept.ckpt"
  )
  local c option file
  for c in "${cases[@]}"; do
    IFS='|' read -r option file <<<"$c"
    run 2 --divisors 24568:8 --threads 1 --no-progress --checkpoint kept.ckpt "$option" "$file" ||
      return 1
    grep -qxF "veldranox-census: --checkpoint kept.ckpt and $option $file are one file: give each its own" err ||
      { echo "  $c:"; cat err; return 1; }
    cmp -s kept.ckpt whole.ckpt || { echo "  $c: the checkpoint changed"; return 1; }
  done
  run 2 "${slice[@]}" --checkpoint /dev/null --plot new.png --list ./new.png || return 1
  grep -qxF "veldranox-census: --plot new.png and --list ./new.png are one path: give each its own" err ||
    { cat err; return 1; }
  [ ! -e new.png ]
}

second_census_on_a_held_file_is_refused() {
  # The whole census takes minutes: long enough to be held while the second one starts.
  "$census" --threads 1 --no-progress --plot /dev/null --checkpoint held.ckpt >/dev/null 2>held.err &
  local first=$!
  local i
  for i in $(seq 300); do
    [ -s held.ckpt ] && break
    sleep 0.1
  done
  cp held.ckpt held.before 2>/dev/null
  "$census" --threads 1 --no-progress --plot /dev/null --checkpoint held.ckpt >out 2>err
  local second=$?
  kill -TERM "$first"
  wait "$first"
  local code=$?
  [ "$second" -eq 2 ] && grep -q 'held by another census' err || { cat err; return 1; }
  # SIGTERM ends the first as a terminated program ends, its checkpoint whole.
  [ "$code" -eq 143 ] || { echo "  SIGTERM gave $code"; return 1; }
  [ "$(tail -c 1 held.ckpt | od -An -c | tr -d ' ')" = '\n' ]
}

# The summary's figures against ones typed here (the host's x87 confirms them in the unit tests):
# one-pair censuses on either side of 24 bits, and a slice whose histogram has odd bars.
figures_are_the_typed_ones() {
  local pair bits below
  for pair in '0x8FFF02 0xEFC859 23 1' '0xBFFFF9 0xA45FFA 24 0' '0xBFFFFC 0x800BF6 14 1'; do
    set -- $pair
    run 0 --divisor "$1" --dividends "$2:1" --no-progress --plot /dev/null --checkpoint /dev/null || return 1
    grep -q "^  accurate to fewer than 24 bits $4\$" out &&
      grep -q "^  least accurate                 $3 bits (1 pairs)\$" out ||
      { echo "  $pair:"; cat out; return 1; }
  done
  run 0 --divisors 8184:8 --threads 2 --no-progress --plot /dev/null --checkpoint /dev/null || return 1
  grep -q '^  accurate to fewer than 24 bits 312$' out && grep -q '^  wrong at single (24 bits)      338$' out ||
    { cat out; return 1; }
  # The histogram's bars below 24 bits add up to the summary's figure.
  below=$(awk '/accurate bits  first wrong bit/ {on = 1; next} on && NF == 3 && $1 < 24 {n += $3} on && NF == 0 {on = 0} END {print n + 0}' out)
  [ "$below" -eq 312 ] || { echo "  the bars below 24 bits add up to $below"; return 1; }
  # A 64-bit quotient has no bit 65.
  ! awk '/accurate bits  first wrong bit/ {on = 1; next} on && NF == 3 && $2 > 64 {bad = 1} on && NF == 0 {on = 0} END {exit !bad}' out
}

# The issue's case: one 'P' line deleted inside a block is found by the block's count.
a_lost_line_is_found() {
  cp whole.ckpt lost.ckpt
  sed -i 89d lost.ckpt
  cp lost.ckpt lost.before
  run 2 "${slice[@]}" --checkpoint lost.ckpt || return 1
  grep -qE "lost.ckpt line [0-9]+: the block of divisor [0-9A-F]{6} holds [0-9]+ 'P' lines where its 'D' line says [0-9]+: a line was lost or added" err &&
    cmp -s lost.ckpt lost.before || { cat err; return 1; }
  # The issue's own steps, with two threads: the file is refused, the line named.
  "$census" --divisors 24568:8 --threads 2 --no-progress --plot /dev/null --checkpoint a.ck >/dev/null 2>&1 || return 1
  sed -i 89d a.ck
  run 2 --divisors 24568:8 --threads 2 --no-progress --plot /dev/null --checkpoint a.ck &&
    grep -qE '^veldranox-census: checkpoint a.ck line [0-9]+: ' err || { cat err; return 1; }
  # An added copy of a line is found too.
  { sed -n 1,89p whole.ckpt; sed -n 89p whole.ckpt; sed -n '90,$p' whole.ckpt; } >added.ckpt
  run 2 "${slice[@]}" --checkpoint added.ckpt && grep -q 'added.ckpt line 90: dividends out of order' err || { cat err; return 1; }
}

# A field changed within its legal range is found by dividing the pair again, and the refusal
# says what differs; a line swapped for another real pair is found by the checksum.
changed_lines_are_found() {
  local n
  n=$(grep -n '^P 800BF6 BFFFFC 8 14 111$' whole.ckpt | cut -d: -f1)
  [ -n "$n" ] || { echo "  Coe's pair is not in the checkpoint"; return 1; }
  sed "${n}s/ 14 111\$/ 30 000/" whole.ckpt >changed.ckpt
  run 2 "${slice[@]}" --checkpoint changed.ckpt || return 1
  grep -q "^veldranox-census: checkpoint changed.ckpt line $n: pair 800BF6 / BFFFFC divided again gives accurate bits 14 where the line says 30, wrong e/d/s 111 where the line says 000;" err ||
    { cat err; return 1; }
  sed "${n}s/^P 800BF6 BFFFFC 8 /P 800BF6 BFFFFC 9 /" whole.ckpt >step.ckpt
  run 2 "${slice[@]}" --checkpoint step.ckpt && grep -q "line $n: pair 800BF6 / BFFFFC divided again gives first flawed step 8 where the line says 9;" err || { cat err; return 1; }
  # A dividend that reaches no flawed cell, in order between its neighbours (800BF7, D003FA).
  sed "$((n + 1))s/^P 800BF7 /P 900000 /" whole.ckpt >none.ckpt
  run 2 "${slice[@]}" --checkpoint none.ckpt &&
    grep -q "line $((n + 1)): pair 900000 / BFFFFC divided again reaches no flawed cell;" err || { cat err; return 1; }
  # The checksum: a 'D' line's sum that does not match its block.
  sed -E '0,/^D /s/^(D [0-9A-F]{6} [0-9]+) [0-9A-F]{8}$/\1 00000000/' whole.ckpt >sum.ckpt
  run 2 "${slice[@]}" --checkpoint sum.ckpt && grep -q "have checksum [0-9A-F]\{8\} where its 'D' line says 00000000: a line was changed" err || { cat err; return 1; }
}

# A version 1 file (a 'D' line without count and checksum) is read with the same checks of every
# pair, gives the same figures, and is continued in its own form.
version_1_files_are_read_and_checked() {
  sed -E '1s/ checkpoint 2 / checkpoint 1 /; s/^(D [0-9A-F]{6}) .*/\1/' whole.ckpt >v1.ckpt
  run 0 "${slice[@]}" --checkpoint v1.ckpt || return 1
  figures | cmp -s - reference || { figures; return 1; }
  local last_d
  last_d=$(grep -n '^D' v1.ckpt | tail -n 2 | head -n 1 | cut -d: -f1)
  head -n "$last_d" v1.ckpt >v1-part.ckpt
  run 0 "${slice[@]}" --checkpoint v1-part.ckpt || return 1
  figures | cmp -s - reference && cmp -s v1-part.ckpt v1.ckpt || { echo "  resumed v1 differs"; return 1; }
  local n
  n=$(grep -n '^P 800BF6 BFFFFC 8 14 111$' v1.ckpt | cut -d: -f1)
  sed "${n}s/ 14 111\$/ 30 000/" v1.ckpt >v1-changed.ckpt
  run 2 "${slice[@]}" --checkpoint v1-changed.ckpt && grep -q "line $n: pair 800BF6 / BFFFFC divided again gives accurate bits 14" err || { cat err; return 1; }
}

# Each refusal names its true cause.
refusals_name_their_cause() {
  sed 's/$/\r/' whole.ckpt >crlf.ckpt
  run 2 "${slice[@]}" --checkpoint crlf.ckpt && grep -q 'crlf.ckpt line 1 ends in a carriage return (CRLF line ends' err || { cat err; return 1; }
  sed '1s/$/ /' whole.ckpt >blank.ckpt
  run 2 "${slice[@]}" --checkpoint blank.ckpt && grep -q 'blank.ckpt line 1 ends in a blank' err || { cat err; return 1; }
  sed '5s/$/ /' whole.ckpt >blank5.ckpt
  run 2 "${slice[@]}" --checkpoint blank5.ckpt && grep -q 'blank5.ckpt line 5: ends in a blank' err || { cat err; return 1; }
  head -n 1 whole.ckpt | tr -d '\n' >nonewline.ckpt
  run 2 "${slice[@]}" --checkpoint nonewline.ckpt && grep -q 'nonewline.ckpt has a first line without its newline' err || { cat err; return 1; }
  ln -s no-such-folder/gone.ckpt dangling.ckpt
  run 1 "${slice[@]}" --checkpoint dangling.ckpt &&
    grep -q "cannot open checkpoint dangling.ckpt: it is a link to 'no-such-folder/gone.ckpt', which does not exist" err || { cat err; return 1; }
}

# A device is neither read back nor locked: any number of censuses use /dev/null at once.
devices_are_not_locked() {
  "$census" --threads 1 --no-progress --plot /dev/null --checkpoint /dev/null >/dev/null 2>&1 &
  local first=$!
  run 0 "${slice[@]}" --checkpoint /dev/null
  local code=$?
  kill -0 "$first" 2>/dev/null
  local overlapped=$?
  kill -TERM "$first"
  wait "$first"
  [ "$code" -eq 0 ] && [ "$overlapped" -eq 0 ] || { echo "  second census: $code, first running: $overlapped"; return 1; }
}

# A FIFO that nobody reads would keep nothing: refused at once.
unread_fifo_is_refused() {
  mkfifo unread.fifo
  timeout 20 "$census" "${slice[@]}" --checkpoint unread.fifo >out 2>err
  local code=$?
  [ "$code" -eq 1 ] && grep -q 'cannot open checkpoint unread.fifo: a FIFO that nobody reads' err || { echo "  exit $code"; cat err; return 1; }
}

# Waits until process $1 is waiting for room on a full pipe (up to 20 s): its main thread in
# poll, or where the kernel hides that, bytes written that stop growing.
wait_until_stalled() {
  local i where before=-1 now
  for i in $(seq 200); do
    where=$(cat "/proc/$1/wchan" 2>/dev/null)
    [ "$where" = do_sys_poll ] && return 0
    if [ "$where" = 0 ]; then
      now=$(awk '/^wchar/ {print $2}' "/proc/$1/io" 2>/dev/null)
      [ "${now:-0}" -ge 16384 ] && [ "$now" = "$before" ] && return 0
      before=$now
    fi
    sleep 0.1
  done
  echo "  the census never waited on the pipe"
  return 1
}

# Waits up to 20 s for process $1 to end; its exit code in ended.
wait_for_end() {
  local i
  for i in $(seq 200); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; ended=$?; return 0; }
    sleep 0.1
  done
  kill -KILL "$1"
  wait "$1"
  echo "  still running 20 s after the signal"
  return 1
}

# Ctrl+C, SIGTERM and SIGHUP end a census stalled on a FIFO whose reader reads nothing, with
# their exit codes, and the census does not claim to have kept anything.
signals_end_a_stalled_census() {
  local signal code
  for signal in INT:130 TERM:143 HUP:129; do
    code=${signal#*:}
    signal=${signal%:*}
    rm -f stalled.fifo
    mkfifo stalled.fifo
    exec 3<>stalled.fifo  # a reader that reads nothing, open before the census starts
    "$census" --dividends 0x800000:64 --threads 2 --no-progress --plot /dev/null --checkpoint stalled.fifo >out 2>err 3>&- &
    local stalled=$!
    wait_until_stalled "$stalled" || { kill "$stalled"; exec 3>&-; return 1; }
    kill "-$signal" "$stalled"
    wait_for_end "$stalled" || { exec 3>&-; return 1; }
    exec 3>&-
    [ "$ended" -eq "$code" ] || { echo "  SIG$signal gave $ended"; cat err; return 1; }
    grep -q 'checkpoint stalled.fifo is not a file and keeps none' err && ! grep -q 'resume' err || { cat err; return 1; }
  done
}

# A stopped census on a file says what it kept, and the next run resumes to the same figures.
stopped_census_resumes() {
  "$census" --threads 1 --no-progress --plot /dev/null --checkpoint stopped.ckpt >/dev/null 2>stopped.err &
  local first=$!
  local i
  for i in $(seq 300); do
    [ "$(grep -c '^D' stopped.ckpt 2>/dev/null)" -ge 2 ] && break
    sleep 0.1
  done
  kill -HUP "$first"
  wait_for_end "$first" || return 1
  [ "$ended" -eq 129 ] && grep -qE 'stopped by a hang-up \(SIGHUP\) with [0-9]+ of 40960 divisors kept in stopped.ckpt; run the same command again to resume' stopped.err ||
    { echo "  exit $ended"; cat stopped.err; return 1; }
  [ "$(tail -c 1 stopped.ckpt | od -An -c | tr -d ' ')" = '\n' ]
}

# The plot and the list are written whole or not at all: a file too large for the limit leaves
# the earlier one as it was and no temporary behind; a read-only folder gets no file.
pictures_and_lists_are_whole() {
  echo earlier >plot.png
  echo earlier >list.txt
  (
    trap '' XFSZ
    ulimit -f 2
    "$census" --divisor 0xBFFFFC --dividends 0x800000:4096 --no-progress --checkpoint /dev/null --plot plot.png >out 2>err
  )
  local code=$?
  [ "$code" -eq 1 ] && grep -q '^veldranox-census: cannot write plot.png: File too large$' err || { echo "  exit $code"; cat err; return 1; }
  [ "$(cat plot.png)" = earlier ] && [ -z "$(ls -A | grep '^\.plot\.png\.')" ] || { echo "  plot.png changed or a temporary left"; return 1; }
  mkdir -p shut
  chmod 555 shut
  as_another_user "$census" --divisor 0xBFFFFC --dividends 0x800000:4096 --no-progress --checkpoint /dev/null \
    --plot /dev/null --list shut/list.txt >out 2>err
  code=$?
  [ "$code" -eq 1 ] && grep -q '^veldranox-census: cannot write shut/list.txt: Permission denied$' err && [ -z "$(ls -A shut)" ] ||
    { echo "  exit $code"; cat err; return 1; }
  run 1 --divisor 0xBFFFFC --dividends 0x800000:4096 --no-progress --checkpoint /dev/null --plot /dev/full || return 1
  grep -q '^veldranox-census: cannot write /dev/full: No space left on device$' err || { cat err; return 1; }
  # Whole, they replace the earlier files; a list of the pairs below 24 bits.
  run 0 --divisor 0xBFFFFC --dividends 0x800000:4096 --no-progress --checkpoint /dev/null --plot plot.png --list list.txt || return 1
  [ "$(head -c 4 plot.png | od -An -c | tr -d ' ')" = '211PNG' ] &&
    grep -q '^800BF6 / BFFFFC  first flawed step 8  accurate to 14 bits$' list.txt || { echo "  plot or list not written"; return 1; }
}

# The workaround's figures on a slice: every pair that reached a flawed cell is exact.
workaround_is_measured() {
  run 0 "${slice[@]}" --checkpoint whole.ckpt --workaround || return 1
  sed -n '/With the workaround/,$p' out >workaround
  grep -q '^  divisors scaled                8 of 8 (0 into a flawed column)$' workaround &&
    grep -q '^  pairs divided again            924 ' workaround &&
    grep -q '^  reach a flawed cell            0$' workaround &&
    grep -q '^  wrong at extended (64 bits)    0$' workaround || { cat out; return 1; }
}

numbers_and_options_are_checked() {
  run 2 --divisors 18446744073709551615:2 || return 1
  run 2 --divisors 40959:2 || return 1
  run 2 --dividends 18446744073709551615:2 || return 1
  run 2 --dividends 0xFFFFFF:2 || return 1
  run 2 --divisor 0x7FFFFF && run 2 --divisor 0x || return 1
  run 2 --threads 010x || return 1
  run 2 --pair 1/3 --bogus && grep -q 'unknown option --bogus' err || return 1
  run 2 --pair 1/3 --threads 2 && grep -q 'take no other options' err || return 1
  run 2 --bogus && grep -q 'unknown option --bogus' err || return 1
  run 2 --checkpoint '' || return 1
  # The census runs no machine: the front ends' machine options are not its own.
  run 2 --fpu flawed && grep -q 'unknown option --fpu' err || return 1
  run 2 --pair $'\e]0;x\a' && ! grep -q $'\e' err || return 1
  # Decimal stays decimal: 010 threads are ten.
  run 0 --threads 010 --divisor 0xBFFFFC --dividends 0x800000:64 --no-progress --plot /dev/null \
    --checkpoint /dev/null && grep -q 'on 10 threads' out
}

check torn_block_is_cut_back torn_block_is_cut_back
check short_last_line_is_cut_back short_last_line_is_cut_back
check foreign_empty_headerless_files_are_left_alone foreign_empty_headerless_files_are_left_alone
check bad_lines_refuse_with_their_number bad_lines_refuse_with_their_number
check another_slice_is_refused another_slice_is_refused
check full_device_fails full_device_fails
check figures_to_a_full_device_fail figures_to_a_full_device_fail
check read_only_finished_checkpoint_is_read read_only_finished_checkpoint_is_read
check read_only_file_system_is_named read_only_file_system_is_named
check outputs_on_the_checkpoint_are_refused outputs_on_the_checkpoint_are_refused
check second_census_on_a_held_file_is_refused second_census_on_a_held_file_is_refused
check figures_are_the_typed_ones figures_are_the_typed_ones
check a_lost_line_is_found a_lost_line_is_found
check changed_lines_are_found changed_lines_are_found
check version_1_files_are_read_and_checked version_1_files_are_read_and_checked
check refusals_name_their_cause refusals_name_their_cause
check devices_are_not_locked devices_are_not_locked
check unread_fifo_is_refused unread_fifo_is_refused
check signals_end_a_stalled_census signals_end_a_stalled_census
check stopped_census_resumes stopped_census_resumes
check pictures_and_lists_are_whole pictures_and_lists_are_whole
check workaround_is_measured workaround_is_measured
check numbers_and_options_are_checked numbers_and_options_are_checked

finish
