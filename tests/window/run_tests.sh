#!/usr/bin/env bash
# Whole runs of veldranox-window, as a user meets it.
#   run_tests.sh headless|xvfb WINDOW SIM SHOT_COMPARE [SEND_CLOSE]
# headless: the options, no display, and a run on SDL's offscreen driver. xvfb: runs in a virtual
# X server, keys sent to the window by xdotool, every screen checked in window screenshots
# against the display's pictures (the window's --dump-frames, and veldranox-sim's --pictures of
# the same keys). Exit code 77 when a tool the suite needs is missing.
set -u

suite=$1
window=$2
sim=$3
compare=$4
send_close=${5:-}

work=$(mktemp -d)
started=()  # processes started here, each ended at exit
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../lib/checks.sh"

# wait_for_file PATH SECONDS
wait_for_file() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [[ -e $1 ]] && return 0
    sleep 0.05
  done
  return 1
}

# wait_for_file_with_text PATH SECONDS
wait_for_file_with_text() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [[ -s $1 ]] && return 0
    sleep 0.05
  done
  return 1
}

# wait_exit SECONDS: waits for the window process to end; sets exit_code (none if it did not).
wait_exit() {
  local i
  exit_code=none
  for ((i = 0; i < $1 * 20; i++)); do
    if ! kill -0 "$win_pid" 2>/dev/null; then
      wait "$win_pid"
      exit_code=$?
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# expect_exit NAME SECONDS CODE
expect_exit() {
  wait_exit "$2"
  [[ $exit_code == "$3" ]] || fail "$1: exit code $exit_code, not $3"
  [[ ! -s $dir/stderr ]] || fail "$1: wrote to stderr: $(head -n 3 "$dir/stderr")"
  ls "$dir"/*.part >/dev/null 2>&1 && fail "$1: left half-written frames behind"
}

# start_window NAME PROGRAM ARGS...: runs the window, its frames going to $work/NAME; sets dir
# and win_pid, and win_id once its window shows (with xdotool, when there is an X server).
start_window() {
  dir=$work/$1
  shift
  square=()
  [[ " $* " == *" --square-pixels "* ]] && square=(--square-pixels)
  [[ " $* " == *" --scaling nearest "* ]] && square+=(--nearest)
  mkdir -p "$dir"
  "$@" --dump-frames "$dir" >"$dir/stdout" 2>"$dir/stderr" &
  win_pid=$!
  started+=("$win_pid")
  win_id=
  [[ $suite == xvfb ]] || return 0
  local i
  # A minute at most: under a full parallel ctest (emscripten, QEMU, Bochs, Chromium beside it)
  # the window's first map can take tens of seconds.
  for ((i = 0; i < 1200; i++)); do
    win_id=$(xdotool search --all --onlyvisible --pid "$win_pid" --name '^VELDRANOX' 2>/dev/null |
      head -n 1)
    [[ -n $win_id ]] && break
    kill -0 "$win_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $win_id ]]; then
    if kill -0 "$win_pid" 2>/dev/null; then
      fail "$dir: no window showed in a minute (stderr: $(head -c 300 "$dir/stderr"))"
    else
      wait "$win_pid"
      fail "$dir: the window ended with exit code $? before it showed (stderr: $(head -c 300 "$dir/stderr"))"
    fi
    return 1
  fi
  # Nothing is sent to the window before it is mapped and the program's first wait has shown the
  # screen in it (its first frame): until then SDL may still be setting the window up, and a busy
  # machine (ctest -j) makes that long enough for a request to find no window.
  if ! wait_for_file "$dir/01-on.png" 30; then
    fail "$dir: the first wait never came"
    return 1
  fi
  until_mapped "$win_id" || return 1
  # A screenshot holds only what is on the screen: the window goes to the corner.
  xdotool windowmove --sync "$win_id" 0 0
  xdotool windowfocus --sync "$win_id"
}

# until_mapped WINDOW: waits (10 seconds at most) until the window is mapped and viewable.
until_mapped() {
  local i
  for ((i = 0; i < 200; i++)); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    sleep 0.05
  done
  fail "$dir: window $1 is not mapped"
  return 1
}

frame_name() {
  printf '%02d' "$1"
}

# shows_frame N: the window shows frame N (either blink phase); sets phase (on, off, steady).
shows_frame() {
  local n
  n=$(frame_name "$1")
  timeout 10 import -window "$win_id" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null &&
    phase=$("$compare" screen "${square[@]}" "$work/shot.ppm" "$dir/$n-on.png" "$dir/$n-off.png" \
      2>"$work/why")
}

# check_frame N: frame N comes, and the window shows it.
check_frame() {
  local n _
  n=$(frame_name "$1")
  if ! wait_for_file "$dir/$n-on.png" 30; then
    fail "$dir: wait $n never came"
    return 1
  fi
  # The frame is shown before it is written; a second look only covers a slow screenshot.
  for _ in 1 2; do
    shows_frame "$1" && return 0
  done
  fail "$dir: the window does not show frame $n: $(cat "$work/why")"
  return 1
}

# check_blinks N: the window shows frame N with its blinking text both shown and hidden, at
# every look.
check_blinks() {
  local looks seen_on=0 seen_off=0
  for ((looks = 0; looks < 40 && (seen_on == 0 || seen_off == 0); looks++)); do
    if ! shows_frame "$1"; then
      fail "$dir: frame $(frame_name "$1") not shown while blinking: $(cat "$work/why")"
      return 1
    fi
    [[ $phase == on ]] && seen_on=1
    [[ $phase == off ]] && seen_off=1
    sleep 0.07
  done
  ((seen_on && seen_off)) || fail "$dir: frame $(frame_name "$1") does not blink (seen: $phase)"
}

# walk STEP...: at each wait in turn, checks the window's screen, then does the step: "key"
# presses Enter, "blink" checks the blinking text and presses Enter, "-" lets the wait run out,
# "end" is the screen the window holds after the program's end.
walk() {
  local n=0 step
  for step in "$@"; do
    n=$((n + 1))
    check_frame "$n" || return 1
    case $step in
      key) xdotool key Return ;;
      blink)
        check_blinks "$n"
        xdotool key Return
        ;;
      -) ;;
      end)
        [[ ! -e $dir/$(frame_name $((n + 1)))-on.png ]] || fail "$dir: a wait after the end"
        ;;
    esac
  done
}

# same_as_sim SIM-PICTURES: the window's frames are veldranox-sim's pictures, one for one.
same_as_sim() {
  local ours=("$dir"/*-on.png) theirs=("$1"/*.png) i
  if ((${#ours[@]} != ${#theirs[@]})); then
    fail "$dir: ${#ours[@]} screens, veldranox-sim shows ${#theirs[@]}"
    return 1
  fi
  for i in "${!ours[@]}"; do
    "$compare" same "${ours[$i]}" "${theirs[$i]}" || fail "$dir: screen differs from veldranox-sim"
  done
}

# end_after_hold NAME CODE: the window holds the last screen (its title says so) through Shift,
# and ends with the program's exit code at a key. After the Shift a resize: the window takes its
# events in order, so it shows the last screen at the new size only if the Shift left it open.
end_after_hold() {
  local title last i
  title=$(xdotool getwindowname "$win_id")
  [[ $title == VELDRANOX* && $title == *ended* ]] || fail "$1: title at the end is '$title'"
  last=$(find "$dir" -name '*-on.png' | sort | tail -n 1)
  last=${last##*/}
  xdotool key shift
  xdotool windowsize "$win_id" 1200 900
  for ((i = 0; i < 100; i++)); do
    xdotool getwindowname "$win_id" >/dev/null 2>&1 || i=100  # the window is gone
    ((i < 100)) && shows_frame "$((10#${last%%-*}))" &&
      [[ $(identify -format '%w %h' "ppm:$work/shot.ppm") == "1200 900" ]] && break
    sleep 0.05
  done
  ((i < 100)) || fail "$1: Shift closed the window after the end (no redraw at 1200x900: $(cat "$work/why"))"
  xdotool key space
  expect_exit "$1" 10 "$2"
}

headless_suite() {
  local out lines
  out=$("$window" --help) || fail "--help exits with $?"
  [[ $out == *--scale* && $out == *--square-pixels* && $out == *--fpu* ]] ||
    fail "--help does not name the options"
  [[ ${out%%$'\n'*} == "veldranox-window: VELDRANOX, the Pentium FDIV check, "* ]] ||
    fail "--help does not begin by saying what it is: ${out%%$'\n'*}"
  out=$("$window" --version) || fail "--version exits with $?"
  [[ $out =~ ^veldranox-window\ \(VELDRANOX\ [0-9.]+,\ build\ [0-9a-f]+(-dirty)?\)$ ]] ||
    fail "--version says '$out'"
  local option
  for option in --help --version; do
    "$window" $option >/dev/full 2>"$work/err" && fail "$option to a full disk exits with 0"
    [ "$(cat "$work/err")" = "veldranox-window: cannot write standard output: No space left on device" ] ||
      fail "$option to a full disk: $(cat "$work/err")"
  done

  local bad
  for bad in "--scale 0" "--scale 17" "--scale x" "--scale" "--fpu cracked" "--colour 3"; do
    # shellcheck disable=SC2086  # the words are separate options
    "$window" $bad >/dev/null 2>"$work/err"
    out=$?
    lines=$(wc -l <"$work/err")
    [[ $out == 2 && $lines == 1 ]] || fail "'$bad': exit code $out, $lines lines of message"
    grep -q '^veldranox-window: ' "$work/err" || fail "'$bad': message is $(cat "$work/err")"
  done

  # No display, SDL_VIDEODRIVER unset or set but empty (which names no driver: SDL's own fallback
  # would run the program where nobody sees it).
  local video_driver
  for video_driver in "-u SDL_VIDEODRIVER" "SDL_VIDEODRIVER="; do
    # shellcheck disable=SC2086  # the words are separate arguments of env
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY $video_driver "$window" >/dev/null 2>"$work/err"
    out=$?
    lines=$(wc -l <"$work/err")
    [[ $out == 2 && $lines == 1 ]] ||
      fail "no display ($video_driver): exit code $out, $lines lines of message"
    grep -q '^veldranox-window: no display' "$work/err" ||
      fail "no display ($video_driver): message is $(cat "$work/err")"
  done

  # SDL's offscreen driver: the banner as veldranox-sim shows it, then a close by signal, which
  # SDL hands over as the user's close.
  mkdir -p "$work/sim-banner"
  "$sim" --keys Enter,Enter --pictures "$work/sim-banner" >/dev/null 2>&1
  export SDL_VIDEODRIVER=offscreen
  start_window offscreen "$window"
  if wait_for_file "$dir/01-on.png" 30; then
    "$compare" same "$dir/01-on.png" "$work/sim-banner/01-banner.png" ||
      fail "offscreen: the banner differs from veldranox-sim's"
  else
    fail "offscreen: the banner never came"
  fi
  kill -TERM "$win_pid"
  expect_exit offscreen 10 1

  # Frames appear whole through a temporary renamed into place: a link at a frame's name is
  # replaced, never followed, and nothing is left behind. A folder that cannot take them ends the
  # run with one line naming the file and why, exit code 2, and an empty folder.
  mkdir -p "$work/linked"
  echo precious >"$work/precious"
  ln -s "$work/precious" "$work/linked/01-off.png"
  echo precious >"$work/precious-too"
  ln -s "$work/precious-too" "$work/linked/01-on.png.part"  # where a temporary might be
  start_window linked "$window"
  wait_for_file "$dir/01-on.png" 30 || fail "linked: the banner never came"
  kill -TERM "$win_pid"
  rm "$work/linked/01-on.png.part"
  expect_exit linked 10 1
  [[ $(cat "$work/precious") == precious && ! -L $dir/01-off.png ]] ||
    fail "linked: the link at a frame's name was followed"
  [[ $(cat "$work/precious-too") == precious ]] || fail "linked: a link beside a frame was written through"
  [[ -z $(find "$dir" -name '.*') ]] || fail "linked: temporaries left: $(ls -A "$dir")"
  mkdir -p "$work/read-only"
  chmod 555 "$work/read-only"
  chmod 755 "$work"
  local unprivileged=()  # root writes anywhere: the run is another user's
  [[ $(id -u) == 0 ]] && unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  timeout 30 "${unprivileged[@]}" "$window" --dump-frames "$work/read-only" >/dev/null 2>"$work/err"
  out=$?
  [[ $out == 2 ]] || fail "read-only frames folder: exit code $out, not 2"
  [[ $(cat "$work/err") == "veldranox-window: cannot write $work/read-only/01-off.png: Permission denied" ]] ||
    fail "read-only frames folder: $(cat "$work/err")"
  [[ -z $(ls -A "$work/read-only") ]] || fail "read-only frames folder: $(ls -A "$work/read-only")"
  unset SDL_VIDEODRIVER
}

xvfb_suite() {
  local tool
  for tool in Xvfb xdotool xwininfo import identify; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (Debian packages xvfb, xdotool, x11-utils, imagemagick)"
      exit 77
    fi
  done
  Xvfb -displayfd 3 -screen 0 2000x1300x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  started+=("$!")
  local i
  wait_for_file_with_text "$work/display" 10
  if [[ ! -s $work/display ]]; then
    echo "SKIP: Xvfb did not start: $(head -n 3 "$work/xvfb.log")"
    exit 77
  fi
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  export SDL_VIDEODRIVER=x11
  unset WAYLAND_DISPLAY

  # The sound branch, with veldranox-sim's pictures of the same keys.
  mkdir -p "$work/sim-sound"
  "$sim" --keys Enter,Enter --pictures "$work/sim-sound" >/dev/null 2>&1 ||
    fail "veldranox-sim: sound run"
  start_window sound "$window" && {
    walk key key - end
    end_after_hold sound 0
    same_as_sim "$work/sim-sound"
  }

  # The flawed branch, through the emulated PC's model of the flawed divider.
  local flawed=("$window")
  mkdir -p "$work/sim-flawed"
  "$sim" --fpu flawed --keys Enter,Enter,-,Enter,Enter --pictures "$work/sim-flawed" >/dev/null 2>&1 ||
    fail "veldranox-sim: flawed run"
  start_window flawed "${flawed[@]}" --fpu flawed && {
    walk key key - blink key end
    end_after_hold flawed 0
    same_as_sim "$work/sim-flawed"
  }
  local flawed_dir=$dir

  # A held key ends every following wait at its next repeat: the PC's typematic, made by the
  # window (the host's own repeats are ignored).
  start_window held "${flawed[@]}" --fpu flawed && {
    check_frame 1
    xdotool keydown Return
    wait_for_file "$dir/06-on.png" 60 || fail "held: the held key did not run the program through"
    xdotool keyup Return
    for i in 1 2 3 4 5 6; do
      "$compare" same "$dir/0$i-on.png" "$flawed_dir/0$i-on.png" ||
        fail "held: screen $i differs from the flawed run's"
    done
    check_frame 6
    end_after_hold held 0
  }

  # The strokes of the banner's text on the 4:3 face: sharp (the default) shows every stroke as
  # wide as its pixels times the stretch, give or take the mixed edge pixels; the plain nearest
  # stretch shows strokes of one width one or two window pixels wide.
  for scaling in sharp nearest; do
    start_window "strokes-$scaling" "$window" --scaling "$scaling" && {
      check_frame 1
      # Row 6 of the banner's first text row: the middle of its capitals.
      widths=$("$compare" strokes "${square[@]}" "$work/shot.ppm" "$dir/01-on.png" 6)
      echo "      strokes-$scaling: $widths"
      off=$(sed -n 's/.*off by at most \([0-9.]*\).*/\1/p' <<<"$widths")
      if [[ $scaling == sharp ]]; then
        awk -v off="$off" 'BEGIN { exit !(off != "" && off < 0.3) }' ||
          fail "strokes-sharp: $widths (wanted at most 0.30)"
      else
        awk -v off="$off" 'BEGIN { exit !(off != "" && off >= 0.45) }' ||
          fail "strokes-nearest: $widths (nearest should be off by about half a pixel)"
      fi
      kill -TERM "$win_pid"
      expect_exit "strokes-$scaling" 10 1
    }
  done

  # Square pixels: the unstretched picture, whole factors.
  start_window square "$window" --scale 1 --square-pixels && {
    check_frame 1
    [[ $(identify -format '%wx%h' "ppm:$work/shot.ppm") == 720x400 ]] ||
      fail "square: --scale 1 --square-pixels does not give a 720x400 window"
    xdotool key Return
    check_frame 2
    xdotool windowsize "$win_id" 1500 900
    for ((i = 0; i < 40; i++)); do
      shows_frame 2 && [[ $(identify -format '%w %h' "ppm:$work/shot.ppm") == "1500 900" ]] && break
      sleep 0.05
    done
    ((i < 40)) || fail "square: at 1500x900: $(cat "$work/why")"
    kill -TERM "$win_pid"
    expect_exit square 10 1
  }

  # The monitor's 4:3 on resize, the picture centred; then the close button during the run.
  start_window resized "$window" --scale 1 && {
    check_frame 1
    [[ $(identify -format '%wx%h' "ppm:$work/shot.ppm") == 533x400 ]] ||
      fail "resized: --scale 1 does not give a 533x400 window"
    xdotool key Return
    check_frame 2
    local size
    for size in "1500 900" "700 450" "1920 1200"; do
      # shellcheck disable=SC2086  # width and height
      xdotool windowsize "$win_id" $size
      for ((i = 0; i < 40; i++)); do
        shows_frame 2 && [[ $(identify -format '%w %h' "ppm:$work/shot.ppm") == "$size" ]] && break
        sleep 0.05
      done
      ((i < 40)) || fail "resized: at $size: $(cat "$work/why")"
    done
    if [[ -n $send_close ]]; then
      until_mapped "$win_id" && "$send_close" "$win_id" || fail "resized: could not ask the window to close"
    else
      kill -TERM "$win_pid"
    fi
    expect_exit resized 10 1
  }

  # The X server gone under the window (its own Xvfb, 1024x768): one line of the window's own and
  # exit code 1 during the run, the program's exit code (0) after its end. The first run asks for
  # --scale 3, which that screen cannot hold: the window is made as large as fits, and says so.
  local suite_display=$DISPLAY stage lost_xvfb
  for stage in run end; do
    rm -f "$work/lost-display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/lost-display" 2>/dev/null &
    lost_xvfb=$!
    started+=("$lost_xvfb")
    if ! wait_for_file_with_text "$work/lost-display" 10; then
      fail "lost-$stage: the second Xvfb did not start"
      continue
    fi
    DISPLAY=":$(cat "$work/lost-display")"
    if [[ $stage == run ]]; then
      start_window "lost-$stage" "$window" --scale 3 && {
        check_frame 1
        [[ $(identify -format '%wx%h' "ppm:$work/shot.ppm") == 533x400 ]] ||
          fail "lost-run: --scale 3 on 1024x768 is not 533x400: $(identify -format '%wx%h' "ppm:$work/shot.ppm")"
      }
      expected="veldranox-window: --scale 3 (1600x1200) does not fit the screen's usable 1024x768: scale 1 (533x400)"$'\n'
      code=1
    else
      start_window "lost-$stage" "$window" && walk key key - end
      expected=
      code=0
    fi
    expected+="veldranox-window: the connection to the X display $DISPLAY was lost"
    kill "$lost_xvfb"
    wait_exit 10
    [[ $exit_code == "$code" ]] || fail "lost-$stage: exit code $exit_code, not $code"
    [[ $(cat "$dir/stderr") == "$expected" ]] || fail "lost-$stage: stderr: $(head -n 3 "$dir/stderr")"
  done
  DISPLAY=$suite_display

  # A close by signal (kill from a terminal; Ctrl+C is SIGINT, which a script's background
  # process ignores) during a wait ends the run the same way.
  start_window signalled "$window" && {
    check_frame 1
    kill -TERM "$win_pid"
    expect_exit signalled 10 1
  }
}

case $suite in
  headless) headless_suite ;;
  xvfb) xvfb_suite ;;
  *)
    echo "usage: run_tests.sh headless|xvfb WINDOW TESTBED SIM SHOT_COMPARE [SEND_CLOSE]"
    exit 2
    ;;
esac

finish
