#!/usr/bin/env bash
# The screen pictures of the README and docs/screens.md: both branches run bare by veldranox-sim,
# each screen as the VGA shows it (--pictures), under the names the docs use.
#   screens.sh SIM DIR            writes DIR/banner.png ... DIR/end-flawed.png
#   screens.sh SIM DIR --check    checks that DIR holds exactly those pictures
set -u
sim=${1:?usage: screens.sh SIM DIR [--check]}
dir=${2:?usage: screens.sh SIM DIR [--check]}
check=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NN-STAGE.png of each run, and the name each gets in the docs.
names_sound="01-banner:banner 02-prompt:prompt 03-mark:mark-normal 04-end:end-normal"
names_flawed="03-mark:mark-flawed 04-page1:page1 05-page2:page2 06-end:end-flawed"

status=0
for fpu in sound flawed; do
  mkdir -p "$work/$fpu"
  if ! "$sim" --fpu "$fpu" --pictures "$work/$fpu" >/dev/null 2>"$work/err"; then
    echo "screens.sh: veldranox-sim --fpu $fpu failed: $(head -n 1 "$work/err")" >&2
    exit 1
  fi
  names=names_$fpu
  for pair in ${!names}; do
    from=$work/$fpu/${pair%%:*}.png
    to=$dir/${pair##*:}.png
    if [[ $check == --check ]]; then
      cmp -s "$from" "$to" || { echo "screens.sh: $to is not what the runner shows now" >&2; status=1; }
    else
      cp "$from" "$to" || exit 1
    fi
  done
done
exit $status
