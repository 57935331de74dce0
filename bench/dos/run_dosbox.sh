#!/usr/bin/env bash
# The DOS budgets: the whole chart timed in BIOS ticks in DOSBox at a fixed 3000 cycles per
# millisecond (a slow 386) and at 10000 (CHARTBN.COM, the drawing code built as the program is),
# each figure also as a ratio to the full-frame clear of the same run; and the size and memory of
# VELDRNX.COM. Prints each against its goal; the exit status is non-zero when a goal is missed or
# a measurement could not be made.
#
#   bench/dos/run_dosbox.sh BUILD_DIR     (BUILD_DIR holds VELDRNX.COM and dos/CHARTBN.COM)
#
# DOS_BENCH_CYCLES picks the cycle settings (default "3000 10000"); the chart's goal is set at
# 3000, so a list without 3000 counts it as missed.
set -u
build=$(cd "${1:?usage: run_dosbox.sh BUILD_DIR}" && pwd)
bench=$build/dos/CHARTBN.COM
program=$build/VELDRNX.COM
elf=$build/dos/VELDRNX.elf
cycle_list=${DOS_BENCH_CYCLES:-3000 10000}
machine=${DOS_BENCH_MACHINE:-svga_s3}
goal_cycles=3000

missed=0
for f in "$bench" "$program" "$elf"; do
  [ -f "$f" ] || { echo "missing $f (build the target bench_dos)"; exit 1; }
done

work=$(mktemp -d /tmp/veldranox-dos-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$bench" "$work/"

# One DOSBox run at the given cycles; its result lines "NAME N draws T ticks" go to stdout.
run_at() {
  local cycles=$1
  rm -f "$work/BENCH.TXT"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=$machine
memsize=16
[cpu]
core=normal
cputype=auto
cycles=fixed $cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work"
c:
CHARTBN > BENCH.TXT
exit
CONF
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" \
    >"$work/dosbox.log" 2>&1
  tr -d '\r' <"$work/BENCH.TXT" 2>/dev/null
}

goal_measured=no
for cycles in $cycle_list; do
  result=$(run_at "$cycles")
  if ! grep -q '^chart ' <<<"$result" || ! grep -q '^clear ' <<<"$result"; then
    echo "no result from DOSBox at $cycles cycles:"
    tail -n 20 "$work/dosbox.log"
    exit 1
  fi
  per_draw() {  # NAME: "ticks per draw" for a result line "NAME N draws T ticks"
    awk -v name="$1" '$1 == name { printf "%.3f", $4 / $2 }' <<<"$result"
  }
  ratio() {  # NAME: its ticks per draw against the clear's in this run
    awk -v a="$1" '$1 == a { x = $4 / $2 } $1 == "clear" { y = $4 / $2 }
                   END { if (y > 0) printf "%.1fx", x / y; else print "-" }' <<<"$result"
  }
  echo "DOSBox, machine=$machine, cycles=fixed $cycles:"
  chart=$(per_draw chart)
  echo "  whole chart:        $chart ticks per draw ($(awk -v t="$chart" 'BEGIN { printf "%.0f", t * 54.925 }') ms), $(ratio chart) the clear"
  echo "    its figures:      $(per_draw figures) ticks per draw, $(ratio figures) the clear"
  echo "    its texts:        $(per_draw texts) ticks per draw, $(ratio texts) the clear"
  echo "  full-screen fill:   $(per_draw fill) ticks per draw, $(ratio fill) the clear"
  echo "  clear (full frame): $(per_draw clear) ticks per draw"
  if [ "$cycles" = "$goal_cycles" ]; then
    goal_measured=yes
    if awk -v t="$chart" 'BEGIN { exit !(t <= 1) }'; then
      echo "  goal: whole chart within 1 tick at $goal_cycles cycles: met"
    else
      echo "  goal: whole chart within 1 tick at $goal_cycles cycles: MISSED"
      missed=$((missed + 1))
    fi
  fi
done
if [ "$goal_measured" = no ]; then
  echo "goal: whole chart within 1 tick at $goal_cycles cycles: not measured (DOS_BENCH_CYCLES)"
  missed=$((missed + 1))
fi

# The size and memory and their goals, as the docs state them (scripts/doc-figures holds the goals).
figures=$(python3 "$(dirname "$0")/../../scripts/doc-figures" --print \
  com_bytes,size_limit,size_goal,memory_bytes,memory_limit,memory_goal "$build") ||
  { echo "cannot read the figures of VELDRNX.COM"; exit 1; }
read -r size size_limit size_verdict memory memory_limit memory_verdict <<<"$figures"
echo "VELDRNX.COM:"
[ "$size_verdict" = met ] || { size_verdict=MISSED; missed=$((missed + 1)); }
echo "  size:   $size bytes (goal at most $size_limit): $size_verdict"
[ "$memory_verdict" = met ] || { memory_verdict=MISSED; missed=$((missed + 1)); }
echo "  memory: $memory bytes, PSP and stack included (goal at most $memory_limit): $memory_verdict"
echo "$missed goal(s) missed"
[ "$missed" -eq 0 ]
