#!/bin/bash
# Whole runs of veldranox in a tmux pane, driven with send-keys and read back with
# capture-pane, as a user would meet it.
#   run_tests.sh CASE VELDRANOX VELDRANOX_SIM TERMINAL_CHECK
# Exit code 77 (skipped) when tmux is not installed.
set -u

case_name=$1
veldranox=$2
sim=$3
check=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipping the terminal test $case_name"
  exit 77
fi

work=$(mktemp -d)
socket="$work/tmux.socket"
# No status line: the pane gets the whole size asked for.
echo "set -g status off" >"$work/tmux.conf"
t() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# A case stops at its first failure, with the pane as it then stands.
fail() {
  checks_failed=$((checks_failed + 1))
  echo "FAIL  $case_name: $*"
  if [ -S "$socket" ]; then
    echo "--- the pane:"
    t capture-pane -p -t run 2>/dev/null
  fi
  finish
  exit 1
}

# start COLUMNS ROWS ENV -- ARGS...: runs veldranox in a fresh pane of that size under a shell
# that notes the terminal settings before and after, the process id and the exit code, then
# leaves the pane open. ENV is a list of NAME=VALUE for env(1) ("-u NAME" removes one).
start() {
  local columns=$1 rows=$2 environment=$3
  shift 4
  cat >"$work/run.sh" <<EOF
cd "$work"
ulimit -c 0
stty -a > stty.before
( echo \$BASHPID > pid; exec ${wrapper:-} env -u XTERM_VERSION $environment "$veldranox" $* )
rc=\$?
stty -a > stty.after
echo "--- ended with \$rc"
echo \$rc > rc
exec sleep 1000
EOF
  local session=(new-session -d -x "$columns" -y "$rows" -s run "bash --norc --noprofile $work/run.sh")
  t "${session[@]}" || { sleep 0.5 && t "${session[@]}"; } || fail "tmux did not open a pane"
}

# stop_server: ends the tmux server and waits until it is gone, so that the next start does not
# reach a server that is still shutting down.
stop_server() {
  t kill-server >/dev/null 2>&1
  for _ in $(seq 100); do
    [ -S "$socket" ] || return 0
    sleep 0.05
  done
}

pane_text() { t capture-pane -p -t run; }
pane_grid() { t capture-pane -p -e -N -t run | "$check" grid; }
pane_flags() { t display-message -p -t run '#{cursor_flag} #{alternate_on}'; }

# wait_for TEXT: until the pane shows TEXT (10 seconds at most).
wait_for() {
  for _ in $(seq 100); do
    pane_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the pane never showed '$1'"
}

wait_for_end() {
  for _ in $(seq 100); do
    [ -s "$work/rc" ] && return 0
    sleep 0.1
  done
  fail "veldranox did not end"
}

# Everything as before the run: settings, cursor visible, normal screen, default colours on
# the line the shell wrote after it.
check_restored() {
  diff "$work/stty.before" "$work/stty.after" >/dev/null ||
    fail "terminal settings changed: $(diff "$work/stty.before" "$work/stty.after")"
  [ "$(pane_flags)" = "1 0" ] || fail "cursor visible / alternate screen: $(pane_flags), want 1 0"
  local row
  row=$(pane_grid | head -25 | grep -n -- '--- ended' | cut -d: -f1)
  [ -n "$row" ] || fail "the line after the run is not in the top 25 rows"
  pane_grid | sed -n "$((row + 25))p" | grep -q '^-*$' ||
    fail "the shell's line after the run is not in the default colours"
}

expect_rc() {
  wait_for_end
  [ "$(cat "$work/rc")" = "$1" ] || fail "exit code $(cat "$work/rc"), want $1"
}

# compare_grid FIXTURE: the top left 80x25 of the pane against a stored cell grid.
compare_grid() {
  pane_grid >"$work/grid"
  diff "$here/$1" "$work/grid" >"$work/grid.diff" ||
    fail "the pane differs from $1:
$(head -40 "$work/grid.diff")"
}

# until_grid FIXTURE: waits (4 seconds at most) for the pane to match a stored cell grid.
until_grid() {
  for _ in $(seq 40); do
    pane_grid >"$work/grid"
    diff -q "$here/$1" "$work/grid" >/dev/null && return 0
    sleep 0.1
  done
  compare_grid "$1"
}

row_of() { sed -n "$1p"; }

# flawed_pages: the flawed branch's screens as the runner shows them (skipped where the emulated PC
# gives no flawed verdict); page2_line, a line of the second page to wait for.
flawed_pages() {
  "$sim" --fpu flawed --keys a,b,-,c,d --shots "$work" >/dev/null 2>&1
  if [ ! -e "$work/04-page1.txt" ]; then
    echo "the emulated PC gives no flawed verdict with --fpu flawed: skipping $case_name"
    exit 77
  fi
  page2_line=$(head -3 "$work/05-page2.txt" | tail -1 | sed 's/ *$//')
}

# send_bytes BYTES: BYTES (printf's escapes) as the terminal's input, byte for byte, as a terminal
# sends a reply.
send_bytes() {
  # shellcheck disable=SC2046
  t send-keys -t run -H $(printf "$1" | od -An -v -tx1)
}

# What terminals send unasked or late: colour and capability replies (OSC, DCS, APC), cursor and
# device reports, mouse reports in three forms, focus events, a malformed sequence.
terminal_replies='\033]11;rgb:ffff/ffff/ffff\007\033P1$r0;1m\033\\\033[9999;9999R\033[M !!'
terminal_replies+='\033[<0;10;5M\033[<0;10;5m\033[32;10;5M\033[I\033[O\033_Gi=1;OK\033\\'
terminal_replies+='\033[?62;4c\033[>41;379;0c\033[1$2~\033]10;rgb:0000/0000/0000\033\\'

# chart_in_cells ENV: veldranox in 80x25 under ENV, on to the chart; its 25 rows of cells in grid.
chart_in_cells() {
  start 80 25 "$1" --
  wait_for "Okay folks."
  t send-keys -t run a
  wait_for "Press any key to begin..."
  grid=$(pane_grid | head -25)
}

# end_chart_in_cells: the boxes' corners are in grid as box drawing; then the run is stopped.
end_chart_in_cells() {
  for corner in ┌ ┐ └ ┘; do
    echo "$grid" | grep -q "$corner" || fail "no corner $corner"
  done
  kill -TERM "$(cat "$work/pid")"
  expect_rc 143
}

case $case_name in
  normal_run)
    # A sound machine from banner to closing notice, in 24-bit colour.
    start 100 30 "COLORTERM=truecolor" --
    wait_for "Okay folks."
    grid=$(pane_grid)
    [ "$(echo "$grid" | row_of 1)" = "$(printf '%-80s' "    Okay folks.  Sorry for the hassle, but finally here's a working")" ] ||
      fail "banner row 1: $(echo "$grid" | row_of 1)"
    echo "$grid" | row_of 26 | grep -q '^\(F0\)\{67\}' || fail "banner row 1 is not bright white on black"
    echo "$grid" | row_of 29 | grep -q '^\(90\)\{34\}' || fail "banner row 4 is not light blue on black"
    [ "$(t display-message -p -t run '#{cursor_flag} #{cursor_x},#{cursor_y}')" = "1 0,10" ] ||
      fail "cursor not at row 11, column 1 under the banner"
    t send-keys -t run a
    wait_for "Press any key to begin..."
    compare_grid chart_prompt.txt
    [ "$(pane_flags)" = "0 1" ] || fail "cursor shown on the graphics screen"
    t send-keys -t run b
    until_grid chart_mark.txt
    expect_rc 0
    text=$(pane_text)
    [ "$(echo "$text" | row_of 1)" = "Your system checks out as normal.  You have no signs of the FDIV anomaly." ] ||
      fail "the verdict is not on the screen after the run"
    echo "$text" | row_of 3 | grep -q "^VELDRANOX 1.3, written by the VELDRANOX authors.$" ||
      fail "the closing notice is not on the screen after the run"
    echo "$text" | grep -q "^--- ended with 0$" || fail "no shell line after the closing notice"
    check_restored
    ;;

  chart_ansi)
    # The same chart in the 16 ANSI colours.
    start 80 25 "-u COLORTERM" --
    wait_for "Okay folks."
    t capture-pane -p -e -t run | grep -q $'\e\\[97m' || fail "banner not in ANSI bright white"
    t send-keys -t run a
    wait_for "Press any key to begin..."
    compare_grid chart_prompt.txt
    t capture-pane -p -e -t run | grep -q '38;2;' && fail "24-bit colour used without COLORTERM"
    kill -TERM "$(cat "$work/pid")"
    expect_rc 143
    ;;

  flawed_run)
    # A flawed divider: the warning line blinks, the pages follow.
    flawed_pages
    start 80 25 "COLORTERM=truecolor" -- --fpu flawed
    wait_for "Okay folks."
    t send-keys -t run a
    wait_for "Press any key to begin..."
    t send-keys -t run b
    wait_for "YOUR CPU IS EXPERIENCING THE SIGNS OF THE FDIV ERROR!!!"
    t capture-pane -p -e -t run | head -1 | grep -q $'\e\\[5m' || fail "the warning line does not blink"
    pane_grid | row_of 26 | grep -q '^\(C0\)\{55\}' || fail "the warning line is not light red on black"
    t send-keys -t run c
    wait_for "$page2_line"
    t send-keys -t run d
    wait_for "VELDRANOX 1.3, written by the VELDRANOX authors."
    expect_rc 0
    check_restored
    ;;

  key_mapping)
    # Keys as the terminal sends them, as the PC gets them (character, scan code).
    start 100 30 "" -- --key-log "$work/keys.log"
    wait_for "Okay folks."
    t send-keys -t run a Z Enter Tab BTab BSpace C-c C-a Space Up Down Left Right Home End \
      PPage NPage IC DC F1 F4 F5 F10 F11 F12 C-Up C-Left S-F1 M-x
    sleep 0.5
    t send-keys -t run Escape
    sleep 0.5
    t send-keys -t run -l 'é'
    expected="61 1E|5A 2C|0D 1C|09 0F|00 0F|08 0E|03 2E|01 1E|20 39|E0 48|E0 50|E0 4B|E0 4D|E0 47|E0 4F|E0 49|E0 51|E0 52|E0 53|00 3B|00 3E|00 3F|00 44|00 85|00 86|E0 8D|E0 73|00 54|00 2D|1B 01|82 00"
    for _ in $(seq 50); do
      [ "$(wc -l <"$work/keys.log")" -ge 31 ] && break
      sleep 0.1
    done
    got=$(tr '\n' '|' <"$work/keys.log")
    [ "$got" = "$expected|" ] || fail "keys: got $got want $expected|"
    expect_rc 0
    check_restored
    ;;

  replies)
    # Replies and reports arriving at every wait (the banner, the chart, the four-second pause,
    # the pages) answer none of them: only the user's keys move the run on.
    flawed_pages
    start 80 25 "" -- --fpu flawed --key-log "$work/keys.log"
    wait_for "Okay folks."
    send_bytes "$terminal_replies"
    sleep 0.5
    pane_text | grep -q "Okay folks." || fail "the replies answered the banner"
    t send-keys -t run a
    wait_for "Press any key to begin..."
    send_bytes "$terminal_replies"
    sleep 0.5
    pane_text | grep -q "Press any key to begin..." || fail "the replies answered the chart"
    t send-keys -t run b
    sleep 0.5
    send_bytes "$terminal_replies"
    wait_for "YOUR CPU IS EXPERIENCING THE SIGNS OF THE FDIV ERROR!!!"
    send_bytes "$terminal_replies"
    sleep 0.5
    pane_text | grep -qF "$page2_line" && fail "the replies answered the first page"
    t send-keys -t run c
    wait_for "$page2_line"
    send_bytes "$terminal_replies"
    sleep 0.5
    pane_text | grep -qF "$page2_line" || fail "the replies answered the second page"
    t send-keys -t run d
    expect_rc 0
    got=$(tr '\n' '|' <"$work/keys.log")
    [ "$got" = "61 1E|62 30|63 2E|64 20|" ] || fail "keys: got $got want 61 1E|62 30|63 2E|64 20|"
    check_restored
    ;;

  waits)
    # A wait wakes the program only for what it counts: none at the banner, at most one a tick
    # (18.2 a second) in the four-second pause. The waits counted with strace over 2 seconds.
    command -v strace >/dev/null 2>&1 || { echo "strace is not installed: skipping $case_name"; exit 77; }
    polls_in_2s() {
      rm -f "$work/strace.txt"
      timeout -s INT 2 strace -c -e trace=poll,ppoll,select,pselect6 -p "$(cat "$work/pid")" \
        -o "$work/strace.txt" >/dev/null 2>&1
      awk '$NF == "total" { print $4 }' "$work/strace.txt"
    }
    start 80 25 "" --
    wait_for "Okay folks."
    sleep 0.5
    banner=$(polls_in_2s)
    echo "waits at the banner in 2 s: ${banner:-0}"
    [ "${banner:-0}" -le 2 ] || fail "$banner waits in 2 s at the banner, want none"
    t send-keys -t run a
    wait_for "Press any key to begin..."
    t send-keys -t run b
    sleep 0.3
    pause=$(polls_in_2s)
    echo "waits in the pause in 2 s: ${pause:-0}"
    [ "${pause:-0}" -le 40 ] || fail "$pause waits in 2 s of the pause, want one a tick (37)"
    expect_rc 0
    check_restored
    ;;

  broken_pipe)
    # Standard output a pipe whose reader has gone: the run goes on to its end, the terminal is
    # given back, and the lost output is told (exit code 2) rather than killing the program
    # with SIGPIPE on the alternate screen.
    # (SIGPIPE put back to its default: Python ignores it, and an exec would keep that.)
    wrapper="python3 -c 'import os, signal, sys; signal.signal(signal.SIGPIPE, signal.SIG_DFL); r, w = os.pipe(); os.close(r); os.dup2(w, 1); os.execvp(sys.argv[1], sys.argv[1:])'"
    start 80 25 "" -- --env NO87=coprocessor-off "<<<x 2>$work/stderr"
    wait_for "Press any key to begin..."
    t send-keys -t run b
    expect_rc 2
    [ "$(cat "$work/stderr")" = "veldranox: cannot write standard output: Broken pipe" ] ||
      fail "standard error: $(cat "$work/stderr")"
    check_restored
    ;;

  signals)
    # Ended from outside, at the banner (cursor shown) and on the chart (cursor hidden), and by
    # a crash: the terminal comes back as it was, the exit status tells the signal.
    for stage_signal in banner:TERM banner:HUP chart:INT chart:TERM chart:QUIT banner:SEGV chart:ABRT; do
      stage=${stage_signal%:*}
      signal=${stage_signal#*:}
      start 80 25 "" --
      wait_for "Okay folks."
      if [ "$stage" = chart ]; then
        t send-keys -t run a
        wait_for "Press any key to begin..."
      fi
      kill -"$signal" "$(cat "$work/pid")"
      expect_rc $((128 + $(kill -l "$signal")))
      check_restored
      stop_server
      rm -f "$work/rc" "$work/pid"
    done
    ;;

  sixel)
    # The chart as sixel graphics, read back from the terminal output and compared with the
    # emulated screen of a headless run with the same keys.
    "$sim" --keys a,b,- --shots "$work" >/dev/null || fail "veldranox-sim failed"
    start 100 30 "" -- --graphics sixel
    t pipe-pane -O -t run "cat > $work/output"
    wait_for "Okay folks."
    t send-keys -t run a
    sleep 1
    t send-keys -t run b
    expect_rc 0
    t pipe-pane -t run
    "$check" sixel "$work/output" "$work/02-prompt.png" "$work/03-mark.png" || fail "sixel images"
    check_restored
    ;;

  redirected)
    # Standard input from a pipe feeds the banner wait; the NO87 echo goes to standard output.
    start 80 25 "" -- --env NO87=coprocessor-off "<<<x >$work/stdout"
    wait_for "Press any key to begin..."
    t send-keys -t run b
    expect_rc 0
    [ "$(tr -d '\r' <"$work/stdout")" = "coprocessor-off" ] ||
      fail "standard output: $(od -c "$work/stdout" | head -3)"
    check_restored
    # An empty standard input ends the run at the banner, which stays on the screen.
    stop_server
    rm -f "$work/rc"
    start 80 25 "" -- "</dev/null"
    expect_rc 0
    pane_text | row_of 1 | grep -q "Okay folks." || fail "the banner did not stay after the run"
    check_restored
    # A FIFO feeds the program as data arrives: the banner is drawn before any byte comes.
    stop_server
    rm -f "$work/rc"
    mkfifo "$work/fifo"
    start 80 25 "" -- "<$work/fifo"
    exec 3>"$work/fifo"
    wait_for "Okay folks."
    printf x >&3
    wait_for "Press any key to begin..."
    t send-keys -t run b
    expect_rc 0
    exec 3>&-
    check_restored
    # A directory cannot be read as standard input: a one-line message and exit code 2.
    stop_server
    rm -f "$work/rc"
    start 80 25 "" -- "<$work 2>$work/stderr"
    expect_rc 2
    grep -q "cannot read standard input: Is a directory" "$work/stderr" ||
      fail "message: $(cat "$work/stderr")"
    check_restored
    # Output the redirected standard output cannot take is not success.
    stop_server
    rm -f "$work/rc"
    start 80 25 "" -- --env NO87=off "<<<x >/dev/full 2>$work/stderr"
    wait_for "Press any key to begin..."
    t send-keys -t run b
    expect_rc 2
    grep -q "cannot write standard output: No space left on device" "$work/stderr" ||
      fail "message: $(cat "$work/stderr")"
    check_restored
    # Nor is a key log that cannot take the keys.
    stop_server
    rm -f "$work/rc"
    start 80 25 "" -- --key-log /dev/full "2>$work/stderr"
    wait_for "Okay folks."
    t send-keys -t run a
    wait_for "Press any key to begin..."
    t send-keys -t run b
    expect_rc 2
    grep -q "cannot write /dev/full: No space left on device" "$work/stderr" ||
      fail "key log message: $(cat "$work/stderr")"
    check_restored
    ;;

  lines)
    # In xterm (XTERM_VERSION set) the chart is drawn only with characters every font has: the
    # labels, blanks and light box-drawing lines; the frame's bottom edge and the boxes' corners
    # are lines.
    chart_in_cells "XTERM_VERSION=379"
    others=$(echo "$grid" | grep -o . | sort -u | grep -v '^[ -~·─│┌┐└┘├┤┬┴┼]$' | tr -d '\n')
    [ -z "$others" ] || fail "characters beyond every font's: '$others'"
    echo "$grid" | row_of 25 | grep -q '^.─\{30,\}' || fail "no bottom edge: $(echo "$grid" | row_of 25)"
    end_chart_in_cells
    ;;

  console)
    # On the Linux console (TERM=linux) the chart is drawn only with characters its fonts have:
    # every character on the chart's screen is in the Unicode table of each of Debian's usual
    # console fonts (console-setup-linux), which lack the halves and eighths of blocks mode.
    chart_in_cells "TERM=linux"
    missing=$(echo "$grid" | python3 "$here/console_fonts.py" Lat15-Fixed16 Uni2-VGA16 \
      Lat2-Terminus16 Uni3-Terminus16 Lat15-VGA16) ||
      fail "characters the console's fonts lack: $missing"
    end_chart_in_cells
    ;;

  resize)
    # Shrunk below 80x25 during the run: a centred notice naming the size needed, and the screen
    # again, as it was, once the terminal is large enough; on the banner and on the chart.
    start 100 30 "" -- "2>$work/stderr"
    wait_for "Okay folks."
    t resize-window -t run -x 60 -y 20
    wait_for "VELDRANOX needs at least 80x25."
    text=$(pane_text)
    # Three lines in the middle of 20 rows (rows 9-11), each centred in 60 columns.
    for expected in "9:The terminal is 60x20." "10:VELDRANOX needs at least 80x25." "11:Make it larger to go on."; do
      row=${expected%%:*}
      line=${expected#*:}
      pad=$(((60 - ${#line}) / 2))
      [ "$(echo "$text" | row_of "$row" | sed 's/ *$//')" = "$(printf "%${pad}s%s" "" "$line")" ] ||
        fail "row $row of the notice: '$(echo "$text" | row_of "$row")'"
    done
    [ "$(echo "$text" | grep -c .)" = 3 ] || fail "the notice is not alone on the pane"
    t resize-window -t run -x 79 -y 30
    wait_for "The terminal is 79x30."
    t resize-window -t run -x 100 -y 30
    wait_for "Okay folks."
    [ "$(pane_text | row_of 1)" = "    Okay folks.  Sorry for the hassle, but finally here's a working" ] ||
      fail "banner row 1 after growing back: $(pane_text | row_of 1)"
    pane_text | grep -q "needs at least" && fail "the notice stayed after growing back"
    t send-keys -t run a
    wait_for "Press any key to begin..."
    t resize-window -t run -x 80 -y 24
    wait_for "The terminal is 80x24."
    t resize-window -t run -x 80 -y 25
    until_grid chart_prompt.txt
    t resize-window -t run -x 100 -y 30  # the size stty noted before the run
    t send-keys -t run b
    expect_rc 0
    [ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
    check_restored
    ;;

  leave)
    # Ctrl+\ leaves the run at any time (the banner, the chart, the four-second pause): exit
    # code 1, one line on standard error, the terminal as it was.
    for stage in banner chart pause; do
      start 80 25 "" -- "2>$work/stderr"
      wait_for "Okay folks."
      if [ "$stage" != banner ]; then
        t send-keys -t run a
        wait_for "Press any key to begin..."
      fi
      [ "$stage" = pause ] && t send-keys -t run b
      t send-keys -t run 'C-\'
      expect_rc 1
      [ "$(cat "$work/stderr")" = 'veldranox: left with Ctrl+\ during the run' ] ||
        fail "$stage: standard error: $(cat "$work/stderr")"
      check_restored
      pane_text | grep -q "Okay folks\|Press any key" && fail "$stage: the run's screen stayed"
      stop_server
      rm -f "$work/rc" "$work/pid"
    done
    ;;

  refusals)
    # Too small a terminal, and no terminal at all: a one-line message and exit code 2.
    start 79 25 "" -- "2>$work/stderr"
    expect_rc 2
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "message: $(cat "$work/stderr")"
    grep -q "80x25" "$work/stderr" || fail "message: $(cat "$work/stderr")"
    check_restored
    stop_server
    setsid "$veldranox" </dev/null >/dev/null 2>"$work/stderr"
    rc=$?
    [ $rc = 2 ] || fail "without a terminal: exit code $rc, want 2"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "message: $(cat "$work/stderr")"
    # A key log on redirected standard input or output: read back as keys, or mixed into the
    # output. Refused before anything is written or the terminal touched.
    echo x >"$work/keys.txt"
    "$veldranox" --key-log "$work/keys.txt" <"$work/./keys.txt" >/dev/null 2>"$work/stderr"
    rc=$?
    [ $rc = 2 ] || fail "a key log on standard input: exit code $rc, want 2"
    [ "$(cat "$work/stderr")" = "veldranox: --key-log $work/keys.txt and standard input are one file: give each its own" ] ||
      fail "a key log on standard input: $(cat "$work/stderr")"
    [ "$(cat "$work/keys.txt")" = x ] || fail "a key log on standard input: the file was written"
    ln -s keys.txt "$work/keys-link"
    "$veldranox" --key-log "$work/keys-link" </dev/null >"$work/keys.txt" 2>"$work/stderr"
    rc=$?
    [ $rc = 2 ] || fail "a key log on standard output: exit code $rc, want 2"
    [ "$(cat "$work/stderr")" = "veldranox: --key-log $work/keys-link and standard output are one file: give each its own" ] ||
      fail "a key log on standard output: $(cat "$work/stderr")"
    # Help and version a full disk cannot take.
    for option in --help --version; do
      "$veldranox" $option >/dev/full 2>"$work/stderr"
      rc=$?
      [ $rc = 2 ] || fail "$option to a full disk: exit code $rc, want 2"
      [ "$(cat "$work/stderr")" = "veldranox: cannot write standard output: No space left on device" ] ||
        fail "$option to a full disk: $(cat "$work/stderr")"
    done
    ;;

  light_background)
    # On a light terminal (the pane's own colours black on white) the run is the PC's screen: the
    # whole pane black, beyond the 80x25 too, on the banner and on the chart, in the 16 colours
    # and in 24-bit; after the run the screen left behind is whole rows of 80 cells in the PC's
    # colours, not bars behind the characters, and what follows is in the terminal's own colours.
    for colours in ansi truecolor; do
      environment="-u COLORTERM"
      [ $colours = truecolor ] && environment="COLORTERM=truecolor"
      echo 'set -g window-style "fg=black,bg=white"' >>"$work/tmux.conf"
      start 100 30 "$environment" --
      wait_for "Okay folks."
      whole_pane=$(t capture-pane -p -e -N -t run | "$check" grid 100 30 | tail -30)
      echo "$whole_pane" | grep -Eq '^(..)*.-' && fail "$colours: banner: cells in the terminal's own background"
      t send-keys -t run a
      wait_for "Press any key to begin..."
      whole_pane=$(t capture-pane -p -e -N -t run | "$check" grid 100 30 | tail -30)
      echo "$whole_pane" | sed -n '26,30p;1,25s/^.\{160\}//p' | grep -Eq '^(..)*.-' &&
        fail "$colours: chart: cells outside 80x25 in the terminal's own background"
      t send-keys -t run b
      expect_rc 0
      text=$(pane_text)
      last=$(echo "$text" | grep -n 'VELDRANOX 1.3, written by' | cut -d: -f1)
      ended=$(echo "$text" | grep -n -- '--- ended with 0' | cut -d: -f1)
      [ -n "$last" ] && [ -n "$ended" ] || fail "$colours: the last screen is not on the normal screen"
      colours_grid=$(t capture-pane -p -e -N -t run | "$check" grid 100 30 | tail -30)
      for row in $(seq 1 $((ended - 1))); do
        line=$(echo "$colours_grid" | row_of "$row")
        echo "${line:0:160}" | grep -Eq '^(.0){80}$' ||
          fail "$colours: row $row of the last screen is not 80 cells on the PC's black: ${line:0:160}"
        echo "${line:160}" | grep -Eq '^(--)*$' ||
          fail "$colours: row $row goes on past the 80 columns: ${line:160}"
      done
      check_restored
      stop_server
      rm -f "$work/rc" "$work/pid"
    done
    ;;

  dumb)
    # A terminal that cannot place the cursor (an editor's shell buffer, a serial console) is not
    # drawn on: one line naming the front ends that need no cursor, exit code 2, nothing sent.
    for term_name in dumb ""; do
      start 80 25 "TERM=$term_name" -- "2>$work/stderr"
      expect_rc 2
      [ "$(wc -l <"$work/stderr")" = 1 ] || fail "TERM=$term_name: message: $(cat "$work/stderr")"
      grep -q "veldranox-sim" "$work/stderr" && grep -q "veldranox-window" "$work/stderr" ||
        fail "TERM=$term_name: message: $(cat "$work/stderr")"
      [ "$(pane_flags)" = "1 0" ] || fail "TERM=$term_name: the alternate screen or a hidden cursor"
      t capture-pane -p -e -t run | grep -q $'\e\\[' && fail "TERM=$term_name: colours were sent"
      pane_text | grep -q 'Okay folks' && fail "TERM=$term_name: the banner was drawn"
      stop_server
      rm -f "$work/rc" "$work/pid"
    done
    ;;

  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
pass "$case_name"
finish
