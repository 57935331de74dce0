#!/usr/bin/env bash
# veldranox-census --random as a user runs it: its estimate for random single-precision pairs
# against the census's exhaustive count of every one of them, the same figures for the same seed
# on any number of threads, and its refusals.
set -u
census=$(realpath "${1:?usage: random_test.sh path/to/veldranox-census}")
source "$(dirname "$0")/../lib/checks.sh"
make_work_folder
cd "$work" || exit 1

# The full census (docs/fdiv-model.md, "Result") divided all 2^46 single-precision significand
# pairs: 10,437 reach a flawed cell, 10,216 are wrong at extended precision, 8,225 as a double and
# 2,090 as a single. As rates, one in 2^46 / count. The sample's 95% interval must hold each.
"$census" --random singles --samples 3e9 --seed 1994 --threads 6 --no-progress >out 2>err
within() {  # NAME COUNT: the line's interval holds 2^46 / COUNT
  local name=$1 count=$2 line
  line=$(grep "^$name " out)
  # "extended  1 in 6.98e+09  (95%: 5.87e+09 to 8.41e+09)"
  read -r low high < <(echo "$line" | sed -E 's/.*95%: ([0-9.e+]+) to ([0-9.e+]+)\)$/\1 \2/')
  if [ -n "$low" ] && awk -v l="$low" -v h="$high" -v c="$count" \
    'BEGIN { r = 2^46 / c; exit !(l <= r && r <= h) }'; then
    pass "singles, $name: the exhaustive count's rate within the interval"
  else
    fail "singles, $name: the exhaustive count's rate within the interval" \
      "rate 2^46 / $count, line: $line" "$(cat err)"
  fi
}
within reaches 10437
within extended 10216
within double 8225
within single 2090
expect "four results and a heading" "$(wc -l <out)" "5"

same_on_threads() {  # KIND
  "$census" --random "$1" --samples 20000000 --seed 42 --threads 1 >one 2>/dev/null &&
    "$census" --random "$1" --samples 20000000 --seed 42 --threads 5 >five 2>/dev/null &&
    cmp -s one five && [ -s one ]
}
for kind in doubles singles int32; do
  check "$kind: the same seed, the same figures on 1 and 5 threads" same_on_threads "$kind"
done
"$census" --random int32 --samples 20000000 --seed 43 --threads 2 >other 2>/dev/null
check "another seed, another sample" bash -c '! cmp -s one other'
"$census" --random doubles --samples 1000 --threads 2 </dev/null >out 2>err
expect "no terminal, no progress" "$(cat err)" ""

refused() {  # NAME, words the message must have, then the census's arguments
  local name=$1 words=$2
  shift 2
  timeout -s KILL 60 "$census" "$@" >out 2>err
  local code=$?
  if [ "$code" -eq 2 ] && [ "$(wc -l <err)" -eq 1 ] && grep -q -- "$words" err && [ ! -s out ]; then
    pass "$name"
  else
    fail "$name" "exit $code" "$(cat err)"
  fi
}
refused "an unknown kind" "--random wants doubles, singles or int32" --random floats
refused "no samples" "--samples wants a whole number" --random doubles --samples 0
refused "samples in hex" "--samples wants a whole number" --random doubles --samples 0x10
refused "too many samples" "--samples wants a whole number" --random doubles --samples 1e30
refused "a seed that is no number" "--seed wants a number" --random doubles --seed x
refused "--samples alone" "go with --random" --samples 1000
refused "census options with --random" "--random takes no other options" --random doubles --list x
refused "--pair with --random" "take no other options" --random doubles --pair 1/3
finish
