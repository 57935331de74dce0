#!/usr/bin/env bash
# The program's text screens in both branches, as the headless runner shoots them, against the
# screens typed from the program's tables (normal/, flawed/; see compare.py for the notice).
set -u
sim=${1:?usage: run_tests.sh path/to/veldranox-sim}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() {  # branch, then the runner's arguments
  local branch=$1
  shift
  mkdir -p "$work/$branch"
  check "$branch: the runner ends with exit code 0" "$sim" "$@" --shots "$work/$branch"
}

shoot normal --keys a,b,-
shoot flawed --fpu flawed --keys a,b,-,c,d

for branch in normal flawed; do
  expect "$branch: the text screens shot" \
    "$(cd "$work/$branch" && ls -- *.txt | tr '\n' ' ')" \
    "$(cd "$here/$branch" && ls -- *.txt | tr '\n' ' ')"
  for screen in "$here/$branch"/*.txt; do
    name=$(basename "$screen" .txt)
    if out=$(python3 "$here/compare.py" "$here/$branch/$name" "$work/$branch/$name" 2>&1); then
      pass "$branch: $name as typed"
    else
      mapfile -t details <<<"$out"
      fail "$branch: $name as typed" "${details[@]}"
    fi
  done
done

# The closing notice is the same nine rows in both branches.
expect "the closing notice is the same in both branches" \
  "$(sed -n 3,11p "$work/normal/04-end.txt")" "$(sed -n 6,14p "$work/flawed/06-end.txt")"
# Its last line ends with two spaces: printed, they carry the text's attribute.
printed_cells() { sed -n "$2p" "$1" | grep -o '^\(0F\)*' | awk '{ print length($0) / 2 }'; }
text_length() { sed -n "$2p" "$1" | sed -E 's/ +$//' | awk '{ print length($0) }'; }
expect "the notice's last line ends with two spaces" \
  "$(printed_cells "$work/normal/04-end.attr" 11)" \
  "$(($(text_length "$work/normal/04-end.txt" 11) + 2))"

finish
