#!/usr/bin/env bash
# The headless runner as a user starts it: exit codes, standard output byte for byte, the shots
# it writes and the messages it gives for bad input.
set -u
sim=${1:?usage: run_tests.sh path/to/veldranox-sim}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../lib/checks.sh"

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
  grep -q '^Hit any key to return to system' "$d/02-end.txt"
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
  run 2 --pictures "$d" --shots "$d" && grep -q 'different folders' "$work/err"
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

check normal_run_writes_every_shot normal_run_writes_every_shot
check flawed_unit_takes_the_flawed_branch flawed_unit_takes_the_flawed_branch
check flawed_unit_with_no87_is_normal flawed_unit_with_no87_is_normal
check no87_value_echoed_without_leading_blanks no87_value_echoed_without_leading_blanks
check no87_only_at_the_start_of_an_entry no87_only_at_the_start_of_an_entry
check no87_to_a_file no87_to_a_file
check no_unit_gives_normal no_unit_gives_normal
check cga_ends_in_the_fatal_report cga_ends_in_the_fatal_report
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
