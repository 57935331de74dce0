#!/bin/bash
# The figures the docs state about VELDRNX.COM against the build (scripts/doc-figures --check),
# and the checker itself on a copy of the docs with one figure changed by hand: it must name that
# figure, fail, and put it right when asked to rewrite.
#   figures_test.sh SOURCE_DIR BUILD_DIR
set -u
top=$1
build=$2
tool="$top/scripts/doc-figures"

fail() {
  echo "FAIL: $*"
  exit 1
}

python3 "$tool" --check "$build" || fail "the docs' figures differ from the build (see above)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/docs"
cp "$top/README.md" "$work/"
cp "$top"/docs/*.md "$work/docs/"
size=$(stat -c %s "$build/VELDRNX.COM")
grep -q "<!--fig:com_bytes-->$size<!--/fig-->" "$work/docs/budgets.md" ||
  fail "docs/budgets.md does not state the file's size, $size bytes, as stat gives it"
sed -i "s/<!--fig:com_bytes-->$size</<!--fig:com_bytes-->$((size + 1))</" "$work/docs/budgets.md"
out=$(python3 "$tool" --check --top "$work" "$build")
rc=$?
[ $rc = 1 ] || fail "a stale figure: exit code $rc, want 1"
echo "$out" | grep -q "^docs/budgets.md:[0-9]*: com_bytes is $((size + 1)), the build gives $size$" ||
  fail "the stale figure is not named: $out"
python3 "$tool" --top "$work" "$build" >/dev/null || fail "rewriting failed"
python3 "$tool" --check --top "$work" "$build" || fail "still stale after the rewrite"
cmp -s "$top/docs/budgets.md" "$work/docs/budgets.md" || fail "the rewrite changed more than the figure"

sed -i "s/<!--fig:com_bytes-->/<!--fig:com_byte-->/" "$work/docs/dos.md"
python3 "$tool" --check --top "$work" "$build" 2>/dev/null
rc=$?
[ $rc = 2 ] || fail "an unknown figure name: exit code $rc, want 2"
echo "ok: the docs' figures are the build's"
