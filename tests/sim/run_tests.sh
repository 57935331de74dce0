#!/usr/bin/env bash
# The headless runner as a user starts it: exit codes, standard output byte for byte, the shots
# it writes and the messages it gives for bad input.
set -u
sim=${1:?usage: run_tests.sh path/to/veldranox-sim}
source "$(dirname "$0")/../lib/checks.sh"
make_work_folder

run() {  # expected exit code, then the runner's arguments; output in $work/out, $work/err
  local expected=$1
  shift
  "$sim" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" -eq "$expected" ] || { echo "  exit $code, wanted $expected: $*"; cat "$work/err"; return 1; }
}

normal_run_writes_every_shot() {
  local d=$work/normal
  mkdir -p "$d"
  run 0 --keys a,b,- --shots "$d" || return 1
  [ "$(cd "$d" && ls | tr '\n' ' ')" = "01-banner.attr 01-banner.png 01-banner.txt 02-prompt.png 03-mark.png 04-end.attr 04-end.png 04-end.txt " ] || { ls "$d"; return 1; }
  [ ! -s "$work/out" ] || return 1
  head -n 1 "$d/04-end.txt" | grep -q '^Your system checks out as normal.  You have no signs of the FDIV anomaly.       $' || return 1
  head -n 1 "$d/04-end.attr" | grep -q '^\(0F\)\{73\}\(07\)\{7\}$' || return 1
  [ "$(wc -l <"$d/01-banner.txt")" -eq 25 ] || return 1
  [ "$(awk '{ print length($0) }' "$d/01-banner.attr" | sort -u)" = "160" ] || return 1
  file "$d/02-prompt.png" | grep -q '640 x 200, 8-bit colormap' || return 1
}

no87_value_echoed_without_leading_blanks() {
  run 0 --env "NO87=   two words" --keys a,b,- || return 1
  [ "$(od -An -c "$work/out" | tr -s ' ')" = " t w o w o r d s \r \n" ] || { od -c "$work/out"; return 1; }
}

no87_only_at_the_start_of_an_entry() {
  run 0 --env "no87=x" --env "PATH=NO87=y" --keys a,b,- || return 1
  [ ! -s "$work/out" ]
}

no87_to_a_file() {
  run 0 --env "NO87=off" --stdout "$work/stdout.txt" --keys a,b,- || return 1
  [ ! -s "$work/out" ] && [ "$(cat "$work/stdout.txt")" = $'off\r' ]
}

no_unit_gives_normal() {
  local d=$work/nofpu
  mkdir -p "$d"
  run 0 --fpu none --keys a,b,- --shots "$d" || return 1
  head -n 1 "$d/04-end.txt" | grep -q '^Your system checks out as normal'
}

cga_ends_in_the_fatal_report() {
  local d=$work/cga
  mkdir -p "$d"
  run 0 --display cga --keys a,x --shots "$d" || return 1
  grep -q '^    Okay folks' "$d/02-end.txt" || return 1
  grep -Eq '^Illegal function call in module VELDRNX3 at address [0-9A-F]{4}:[0-9A-F]{4} *$' "$d/02-end.txt" || { cat "$d/02-end.txt"; return 1; }
  grep -q '^Hit any key to return to system' "$d/02-end.txt" || return 1
  # What the console was given, copied to the runner's standard output: the report as DOS writes
  # it, then the prompt and the line ended by the key.
  [ "$(sed -E 's/[0-9A-F]{4}:[0-9A-F]{4}/SSSS:OOOO/' "$work/out" | od -An -c | tr -s ' \n' ' ')" = \
    " \r \n I l l e g a l f u n c t i o n c a l l i n m o d u l e V E L D R N X 3 a t a d d r e s s S S S S : O O O O \r \n \r \n H i t a n y k e y t o r e t u r n t o s y s t e m \r \n " ] ||
    { od -c "$work/out"; return 1; }
}

typed_ahead_key_gets_its_shot() {
  # ^a is pressed while the banner is drawn, so the banner's wait takes it at once: it still gets
  # its shot, and the run's shots are those of the normal run.
  local d=$work/typed-ahead
  run 0 --keys ^a,b,- --shots "$d" || return 1
  [ "$(cd "$d" && ls *.png | tr '\n' ' ')" = "01-banner.png 02-prompt.png 03-mark.png 04-end.png " ] || { ls "$d"; return 1; }
  grep -q '^    Okay folks' "$d/01-banner.txt"
}

first_failure_ends_the_run() {
  # The output file fails at the program's first write (the NO87 echo, before the banner): no
  # shot after it, and no second message for the key list that would have run out.
  local d=$work/first-failure
  run 2 --stdout /dev/full --env NO87=x --keys a --shots "$d" || return 1
  [ "$(cat "$work/err")" = "veldranox-sim: cannot write /dev/full: No space left on device" ] || { cat "$work/err"; return 1; }
  [ -z "$(ls -A "$d")" ] || { ls "$d"; return 1; }
  # A file that cannot be opened is refused before the run starts.
  run 2 --stdout "$work/no-such-folder/out" --keys a,b,- --shots "$d" || return 1
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'cannot write .*no-such-folder/out: No such file' "$work/err" &&
    [ -z "$(ls -A "$d")" ]
}

closed_reader_ends_quietly() {
  # A reader gone before the first write (`| true`): the runner ends as a filter does, killed by
  # SIGPIPE with nothing on standard error, also when whoever started it ignored SIGPIPE.
  local how
  for how in default ignored; do
    python3 - "$sim" "$how" "$work/err" <<'PY' || return 1
import os, signal, subprocess, sys
sim, how, err = sys.argv[1:4]
reader, writer = os.pipe()
os.close(reader)
ignore = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if how == "ignored" else None
with open(err, "wb") as e:
    code = subprocess.run([sim, "--env", "NO87=x", "--keys", "a,b,-"], stdout=writer, stderr=e,
                          preexec_fn=ignore).returncode
sys.exit(0 if code == -signal.SIGPIPE and os.path.getsize(err) == 0 else
         print(f"  {how}: exit {code}", open(err).read()) or 1)
PY
  done
}

dos_2_0_is_refused() {
  run 1 --dos 2.0 || return 1
  [ "$(cat "$work/out")" = $'Requires DOS 2.10 or later\r' ]
}

dos_1_10_ends_silently() {
  run 0 --dos 1.10 && [ ! -s "$work/out" ]
}

empty_stdin_ends_at_the_banner() {
  : >"$work/empty"
  local d=$work/stdin
  mkdir -p "$d"
  run 0 --stdin "$work/empty" --shots "$d" || return 1
  [ "$(ls "$d" | tr '\n' ' ')" = "01-end.attr 01-end.png 01-end.txt " ] && grep -q 'Okay folks' "$d/01-end.txt"
}

bad_input_gets_exit_code_2() {
  run 2 --bogus && grep -q 'unknown option --bogus' "$work/err" || return 1
  run 2 --fpu maybe && grep -q -- '--fpu takes' "$work/err" || return 1
  run 2 --dos five && grep -q -- '--dos takes' "$work/err" || return 1
  run 2 --keys a,Hyper && grep -q "unknown key 'Hyper'" "$work/err" || return 1
  run 2 --keys a,,b || return 1
  run 2 --stdin "$work/does-not-exist" && grep -q 'cannot read' "$work/err" || return 1
  run 2 --env NOEQUALS || return 1
  run 2 --keys || return 1
  [ "$(wc -l <"$work/err")" -eq 1 ]
}

script_running_out_keeps_shots_so_far() {
  local d=$work/short
  mkdir -p "$d"
  run 2 --keys a --shots "$d" || return 1
  grep -q 'ran out' "$work/err" || return 1
  [ "$(ls "$d" | tr '\n' ' ')" = "01-banner.attr 01-banner.png 01-banner.txt 02-prompt.png " ]
}

flawed_unit_takes_the_flawed_branch() {
  local d=$work/flawed
  mkdir -p "$d"
  run 0 --fpu flawed --keys a,b,-,c,d --shots "$d" || return 1
  [ "$(cd "$d" && ls *.png | tr '\n' ' ')" = "01-banner.png 02-prompt.png 03-mark.png 04-page1.png 05-page2.png 06-end.png " ] || return 1
  head -n 1 "$d/04-page1.txt" | grep -q '^YOUR CPU IS EXPERIENCING THE SIGNS OF THE FDIV ERROR!!!' || return 1
  head -n 1 "$d/04-page1.attr" | grep -q '^\(8C\)\{55\}\(07\)\{25\}$' || return 1
  grep -q '^ Intel also has an automated fax back service' "$d/06-end.txt" || return 1
  ! grep -q 'checks out as normal' "$d"/*.txt
}

flawed_unit_with_no87_is_normal() {
  local d=$work/flawed-no87
  mkdir -p "$d"
  run 0 --fpu flawed --env NO87= --keys a,b,- --shots "$d" || return 1
  head -n 1 "$d/04-end.txt" | grep -q '^Your system checks out as normal'
}

bare_run_goes_through_both_branches() {
  local fpu d
  for fpu in sound flawed; do
    d=$work/bare-$fpu
    mkdir -p "$d"
    run 0 --fpu "$fpu" --shots "$d" || return 1
    [ "$(tail -n 1 "$work/err")" = "veldranox-sim: $(ls "$d"/*.png | wc -l) shots in $d" ] || { cat "$work/err"; return 1; }
  done
  [ "$(cd "$work/bare-sound" && ls *.png | tr '\n' ' ')" = "01-banner.png 02-prompt.png 03-mark.png 04-end.png " ] || return 1
  [ "$(cd "$work/bare-flawed" && ls *.png | tr '\n' ' ')" = "01-banner.png 02-prompt.png 03-mark.png 04-page1.png 05-page2.png 06-end.png " ] || return 1
  grep -q '^ Intel also has an automated fax back service' "$work/bare-flawed/06-end.txt" || return 1
  # The same screens as a list that gives a key at every wait that needs one.
  d=$work/listed-flawed
  mkdir -p "$d"
  run 0 --fpu flawed --keys Enter,Enter,-,Enter,Enter --shots "$d" || return 1
  for f in "$d"/*; do cmp -s "$f" "$work/bare-flawed/${f##*/}" || { echo "  ${f##*/} differs"; return 1; }; done
}

pictures_are_what_each_display_shows() {
  local d=$work/pictures
  mkdir -p "$d" "$d-ega"
  run 0 --fpu flawed --pictures "$d" || return 1
  [ "$(tail -n 1 "$work/err")" = "veldranox-sim: 6 pictures in $d" ] || return 1
  [ "$(file "$d"/01-banner.png "$d"/02-prompt.png "$d"/06-end.png | grep -o '[0-9]* x [0-9]*' | tr '\n' ' ')" = "720 x 400 640 x 400 720 x 400 " ] || return 1
  run 0 --display ega --keys a,b,- --pictures "$d-ega" || return 1
  [ "$(file "$d-ega"/01-banner.png "$d-ega"/02-prompt.png | grep -o '[0-9]* x [0-9]*' | tr '\n' ' ')" = "640 x 350 640 x 200 " ] || return 1
  run 2 --pictures "$d" --shots "$d" && grep -q 'are one folder: give each its own' "$work/err"
}

key_list_mismatches_are_named() {
  run 2 --fpu flawed --keys a,b,-,c || return 1
  grep -q 'ran out at the page2 wait' "$work/err" && grep -q -- '--keys a,b,-,c,Enter' "$work/err" || { cat "$work/err"; return 1; }
  run 2 --keys a,b,-,c,d || return 1
  [ "$(cat "$work/err")" = "veldranox-sim: the program ended with 2 key(s) of the list never used: c,d" ] || { cat "$work/err"; return 1; }
  run 0 --keys a,b,c  # c ends the four-second pause early: every key was used
}

version_and_help_say_what_it_is() {
  run 0 --version || return 1
  grep -Eq '^veldranox-sim \(VELDRANOX [0-9.]+, build [0-9a-f]+(-dirty)?\)$' "$work/out" || { cat "$work/out"; return 1; }
  run 0 --help || return 1
  head -n 1 "$work/out" | grep -q '^veldranox-sim: VELDRANOX, the Pentium FDIV check, on an emulated PC'
}

shots_folder_is_made_with_its_parents() {
  run 0 --keys a,b,- --shots "$work/made/deeper/" || return 1
  [ "$(ls "$work/made/deeper" | wc -l)" -eq 8 ] || return 1
  : >"$work/plain-file"
  run 2 --keys a,b,- --shots "$work/plain-file/x" || return 1
  [ "$(wc -l <"$work/err")" -eq 1 ] && ! grep -q '//' "$work/err"
}

reused_folder_holds_this_run_only() {
  local d=$work/reused
  run 0 --fpu flawed --keys a,b,-,c,d --shots "$d" || return 1
  echo mine >"$d/notes.txt"
  echo mine >"$d/1-end.png"
  run 0 --keys a,b,- --shots "$d" || return 1
  [ "$(cd "$d" && ls | tr '\n' ' ')" = "01-banner.attr 01-banner.png 01-banner.txt 02-prompt.png 03-mark.png 04-end.attr 04-end.png 04-end.txt 1-end.png notes.txt " ] || { ls "$d"; return 1; }
  [ "$(cat "$d/notes.txt")" = mine ]
}

planted_link_is_replaced_not_followed() {
  local d=$work/linked
  mkdir -p "$d"
  echo precious >"$work/target"
  ln -s "$work/target" "$d/01-banner.png"
  ln -s "$work/target" "$d/01-banner.txt"
  run 0 --keys a,b,- --shots "$d" || return 1
  [ "$(cat "$work/target")" = precious ] && [ ! -L "$d/01-banner.png" ] && [ ! -L "$d/01-banner.txt" ] &&
    file "$d/01-banner.png" | grep -q 'PNG image'
}

# Two outputs in one place, or an output on the input, however spelled: refused before anything
# is written, one line naming both.
outputs_in_one_place_are_refused() {
  local d=$work/one-place
  mkdir -p "$d/shots" "$d/pictures"
  ln -s shots "$d/link"
  echo earlier >"$d/shots/notes"
  printf 'x' >"$d/in"
  cp "$d/in" "$d/in.before"
  local -a pairs=(
    "--shots|$d/shots|--pictures|$d/shots"
    "--shots|$d/shots|--pictures|$d/./shots/"
    "--shots|$d/shots|--pictures|$d/link"
    "--shots|$d/new|--pictures|$d/pictures/../new"
    "--pictures|$d/pictures|--stdout|$d/pictures"
    "--shots|$d/link/|--stdout|$d/shots"
  )
  local pair a b c e
  for pair in "${pairs[@]}"; do
    IFS='|' read -r a b c e <<<"$pair"
    run 2 --keys a,b,- "$a" "$b" "$c" "$e" || return 1
    grep -qxF "veldranox-sim: $a $b and $c $e are one $(case $b in */new) echo path ;; *) echo folder ;; esac): give each its own" "$work/err" ||
      { echo "  $pair:"; cat "$work/err"; return 1; }
    [ "$(ls "$d/shots")" = notes ] && [ -z "$(ls "$d/pictures")" ] && [ ! -e "$d/new" ] ||
      { echo "  $pair: something was written"; ls -R "$d"; return 1; }
  done
  run 2 --stdin "$d/in" --stdout "$d/./in" || return 1
  grep -qxF "veldranox-sim: --stdout $d/./in and --stdin $d/in are one file: give each its own" "$work/err" ||
    { cat "$work/err"; return 1; }
  cmp -s "$d/in" "$d/in.before" || { echo "  the input was written over"; return 1; }
  # Two folders, and /dev/null for standard output, are fine.
  run 0 --keys a,b,- --shots "$d/shots" --pictures "$d/pictures" --stdout /dev/null
}

read_only_folder_fails_and_leaves_nothing() {
  local d=$work/read-only
  mkdir -p "$d"
  chmod 555 "$d"
  as_another_user "$sim" --keys a,b,- --shots "$d" >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" -eq 2 ] || { echo "  exit $code"; return 1; }
  grep -q "^veldranox-sim: cannot write $d/01-banner.png: Permission denied$" "$work/err" || { cat "$work/err"; return 1; }
  [ -z "$(ls -A "$d")" ]
}

full_output_fails_after_the_shots() {
  # The fatal report is the run's only output, written after the banner's shot.
  local d=$work/full
  run 2 --display cga --keys a,x --stdout /dev/full --shots "$d" || return 1
  grep -q '^veldranox-sim: cannot write /dev/full: No space left on device$' "$work/err" || return 1
  [ -s "$d/01-banner.png" ] || return 1
  "$sim" --env NO87=off --keys a,b,- >/dev/full 2>"$work/err"
  [ $? -eq 2 ] && grep -q 'cannot write standard output: No space left on device' "$work/err" || return 1
  "$sim" --env NO87=off --keys a,b,- >&- 2>"$work/err"
  [ $? -eq 2 ] && grep -q 'cannot write standard output' "$work/err" || return 1
  "$sim" --help >/dev/full 2>"$work/err"
  [ $? -eq 2 ]
}

unreadable_stdin_is_refused() {
  run 2 --stdin "$work" --keys a,b,- && grep -q "cannot read $work: Is a directory" "$work/err" || return 1
  # A read that fails: the process's own memory at address 0 answers EIO.
  run 2 --stdin /proc/self/mem --keys b,- &&
    grep -q '^veldranox-sim: cannot read /proc/self/mem: Input/output error$' "$work/err" || return 1
  run 2 --stdin "" && run 2 --stdout "" && run 2 --shots "" && run 2 --keys "" || return 1
  grep -q 'not an empty one' "$work/err"
}

stdin_is_read_as_the_program_asks() {
  # A FIFO whose writer stays open: the run must go on with the byte it was given.
  local d=$work/fifo
  mkfifo "$work/fifo-in"
  timeout 120 "$sim" --stdin "$work/fifo-in" --keys b,- --shots "$d" >"$work/out" 2>"$work/err" &
  local runner=$!
  exec 3>"$work/fifo-in"
  printf x >&3
  wait "$runner"
  local code=$?
  exec 3>&-
  [ "$code" -eq 0 ] || { echo "  exit $code"; return 1; }
  grep -q 'checks out as normal' "$d/03-end.txt" || return 1
  # An endless input costs no memory: the program reads only what it asks for.
  if grep -q __asan_init "$sim"; then return 0; fi  # the sanitizer cannot run under a memory limit
  (ulimit -v 400000 && "$sim" --stdin /dev/zero --keys b,- >"$work/out" 2>"$work/err") || { cat "$work/err"; return 1; }
}

echoed_control_characters_are_escaped() {
  run 2 --keys $'\e]0;x\a' || return 1
  ! grep -q $'[\x01-\x09\x0b-\x1f]' "$work/err" && grep -q 'x1B' "$work/err" || return 1
  run 2 $'--\e[2J' && ! grep -q $'\e' "$work/err"
}

report_address_same_on_every_run() {
  local addresses=""
  local i
  for i in 1 2 3 4; do
    run 0 --display cga --keys a,x --shots "$work/address" || return 1
    addresses+="$(grep -o 'at address [0-9A-F:]*' "$work/address/02-end.txt" | cut -d' ' -f3) "
  done
  [ "$(echo "$addresses" | tr ' ' '\n' | grep -c .)" -gt 0 ] || return 1
  [ "$(echo "$addresses" | tr ' ' '\n' | grep ':' | sort -u | wc -l)" -eq 1 ] || { echo "  $addresses"; return 1; }
}

check shots_folder_is_made_with_its_parents shots_folder_is_made_with_its_parents
check reused_folder_holds_this_run_only reused_folder_holds_this_run_only
check planted_link_is_replaced_not_followed planted_link_is_replaced_not_followed
check outputs_in_one_place_are_refused outputs_in_one_place_are_refused
check read_only_folder_fails_and_leaves_nothing read_only_folder_fails_and_leaves_nothing
check full_output_fails_after_the_shots full_output_fails_after_the_shots
check unreadable_stdin_is_refused unreadable_stdin_is_refused
check stdin_is_read_as_the_program_asks stdin_is_read_as_the_program_asks
check echoed_control_characters_are_escaped echoed_control_characters_are_escaped
check report_address_same_on_every_run report_address_same_on_every_run
check normal_run_writes_every_shot normal_run_writes_every_shot
check flawed_unit_takes_the_flawed_branch flawed_unit_takes_the_flawed_branch
check flawed_unit_with_no87_is_normal flawed_unit_with_no87_is_normal
check no87_value_echoed_without_leading_blanks no87_value_echoed_without_leading_blanks
check no87_only_at_the_start_of_an_entry no87_only_at_the_start_of_an_entry
check no87_to_a_file no87_to_a_file
check no_unit_gives_normal no_unit_gives_normal
check cga_ends_in_the_fatal_report cga_ends_in_the_fatal_report
check typed_ahead_key_gets_its_shot typed_ahead_key_gets_its_shot
check first_failure_ends_the_run first_failure_ends_the_run
check closed_reader_ends_quietly closed_reader_ends_quietly
check dos_2_0_is_refused dos_2_0_is_refused
check dos_1_10_ends_silently dos_1_10_ends_silently
check empty_stdin_ends_at_the_banner empty_stdin_ends_at_the_banner
check bad_input_gets_exit_code_2 bad_input_gets_exit_code_2
check script_running_out_keeps_shots_so_far script_running_out_keeps_shots_so_far
check bare_run_goes_through_both_branches bare_run_goes_through_both_branches
check pictures_are_what_each_display_shows pictures_are_what_each_display_shows
check key_list_mismatches_are_named key_list_mismatches_are_named
check version_and_help_say_what_it_is version_and_help_say_what_it_is

finish
