#!/usr/bin/env bash
# veldranox-census's one-division commands as a user types them: --pair with its precision,
# rounding and control word, --trace, and their refusals. The figures are typed from published
# results and the issue that asked for them; the arithmetic itself is tested in the unit tests.
set -u
census=$(realpath "${1:?usage: pair_command_test.sh path/to/veldranox-census}")
docs=$(realpath "$(dirname "$0")/../../docs")
source "$(dirname "$0")/../lib/checks.sh"
make_work_folder
cd "$work" || exit 1

line() {  # the line of the last output that starts with $1, without its first two words
  grep "^$1" out | head -n 1 | sed -E 's/^[a-z]+ +[a-z]+ +//'
}

"$census" --pair 958237248/9436930 >out 2>err
expect "last bit: correct ...255D" "$(line 'correct extended' | cut -d' ' -f2 | tail -c 5)" "255D"
expect "last bit: flawed ...255C" "$(line 'flawed  extended' | cut -d' ' -f2 | tail -c 5)" "255C"

"$census" --pair 4195835/3145727 >out 2>err
expect "Coe's pair, flawed double" "$(line 'flawed  double' | cut -d' ' -f2)" "0x3FF556FEC7254ED1"
expect "Coe's pair, correct double" "$(line 'correct double' | cut -d' ' -f2)" "0x3FF557541C7C6B43"
expect "the defaults named" "$(grep '^control word' out)" \
  "control word 037Fh: 64-bit precision, round to nearest, every exception masked"

"$census" --pair 1e308/1e-308 --control-word probe >out 2>err
expect "the probe's word: the store's overflow" "$(line 'correct double')" "nothing stored: OE unmasked"
"$census" --pair 1e308/1e-308 >out 2>err
expect "the defaults: infinity" "$(line 'correct double')" "inf 0x7FF0000000000000 OE PE C1"

# 1/3 rounded down and up at single precision: the last bit of 0x3EAAAAAA against 0x3EAAAAAB;
# the quotient has 24 bits already, so the single store is exact.
"$census" --pair 1/3 --precision 24 --rounding up >out 2>err
expect "24 bits, up" "$(line 'correct single')" "0.333333343 0x3EAAAAAB -"
"$census" --rounding down --pair 0x1p0/0x3 --precision 24 >out 2>err
expect "24 bits, down, hex floating" "$(line 'correct single')" "0.333333313 0x3EAAAAAA -"
"$census" --pair 0x3FFF8000000000000000/3 --control-word 0x0F7F >out 2>err
expect "a raw pattern, toward zero" "$(line 'correct extended' | cut -d' ' -f2)" "0x3FFDAAAAAAAAAAAAAAAA"

"$census" --trace 4195835/3145727 >out 2>err
expect "the trace: 34 steps" "$(grep -c '^step ' out)" "34"
expect "the trace: the missing cell at step 8" \
  "$(grep 'first read of a missing cell' out | cut -d, -f1-2)" "step  8: row +31, digit +0"
"$census" --trace 4195835/3145727 --divider correct >out 2>err
expect "the correct trace: +2 at step 8" "$(grep '^step  8' out | cut -d, -f1-2)" "step  8: row +31, digit +2"

# The unit's exceptions and the operands' edges, one row a case: the census's arguments, the line
# (its first two words), and what follows them. Typed from hand calculation: 1/3 is 0.AAAA...
# in hex, so 64 bits round up to ...AAAB (C1) and 53 bits down, 24 bits up; 2^16000 / 2^-1000 =
# 2^17000, beyond the extended range by 33383 - 32766, wrapped by 24576 to exponent field 2267h;
# 2^-17000 likewise below, 5D97h; x / 0 is ZE and an infinity, and storing an infinity raises
# nothing; 0x1.0000000000000002p0 is 1 + 2^-63, 64 significant bits in 17 digits. The flawed
# trace of Coe's pair: the missing cell at step 8 takes 16 x 4^-9 = 2^-14 off the dividend, so
# its quotient is floor((4195835 x 2^41 - 2^49) x 2^66 / (3145727 x 2^42)) and the correct one
# floor(4195835 x 2^41 x 2^66 / (3145727 x 2^42)), both worked out in Python's integers.
while IFS='|' read -r name args start want; do
  [ -z "$name" ] && continue
  # shellcheck disable=SC2086 # the arguments are words
  "$census" $args >out 2>err
  got=$(grep "^$start" out | head -n 1)
  got=${got#"$start"}
  [ "$start" == "end: " ] && got=${got#*; }  # the remainder's words are the unit tests' business
  expect "$name" "$got" "$want"
done <<'CASES'
PE unmasked: the extended line as it is|--pair 1/3 --control-word 035F|correct extended |0.333333333333333333342 0x3FFDAAAAAAAAAAAAAAAB PE C1 (PE unmasked: the quotient is delivered, then the handler runs)
PE unmasked: the double is stored|--pair 1/3 --control-word 035F|correct double   |0.33333333333333331 0x3FD5555555555555 PE
PE unmasked: the single is stored|--pair 1/3 --control-word 035F|flawed  single   |0.333333343 0x3EAAAAAB PE C1
OE unmasked: wrapped for the handler|--pair 0x1p16000/0x1p-1000 --control-word 0377|correct extended |2.49317549525540552823e-2281 0x22678000000000000000 OE (OE unmasked: the exponent wrapped by 24576, for the handler)
OE unmasked: no store follows|--pair 0x1p16000/0x1p-1000 --control-word 0377|correct double|
UE unmasked: wrapped for the handler|--pair 0x1p-16000/0x1p1000 --control-word 036F|flawed  extended |4.01094909645563535724e+2280 0x5D978000000000000000 UE (UE unmasked: the exponent wrapped by 24576, for the handler)
ZE masked: an infinity|--pair 1/0|correct extended |inf 0x7FFF8000000000000000 ZE
ZE masked: stored as it is|--pair -1/0|flawed  double   |-inf 0xFFF0000000000000 -
ZE masked: single|--pair 1/0x0p0|correct single   |inf 0x7F800000 -
ZE unmasked: nothing stored|--pair 1/0 --control-word 037B|correct extended |no result: ZE unmasked, the handler runs and ST(0) keeps the dividend
ZE unmasked: no store follows|--pair 1/0 --control-word 037B|correct double|
0/0 masked: the indefinite|--pair 0/0|correct extended |-nan 0xFFFFC000000000000000 IE
a 64-bit hex fraction|--pair 0x1.0000000000000002p0/1|dividend |1.00000000000000000011 0x3FFF8000000000000001
leading zeros are no bits|--pair 0x000000000000000000001.8p0/1|dividend |1.5 0x3FFFC000000000000000
the flawed trace ends on its own quotient|--trace 4195835/3145727|end: |quotient 0x2AADFD8E4A9DA18DF (not a x 2^66 / b, which is 0x2AAEA838F8D6852F2 rounded down)
the correct trace ends on the floor|--trace 4195835/3145727 --divider correct|end: |quotient 0x2AAEA838F8D6852F2 (a x 2^66 / b, rounded down)
CASES

# The examples in docs/fdiv-model.md, each command's output as the page shows it.
docs_examples() {
  local doc="$docs/fdiv-model.md" command="" expected="" line
  local examples=0
  while IFS= read -r line || [ -n "$command" ]; do
    if [[ $line == '    $ veldranox-census '* ]]; then
      command=${line#    \$ veldranox-census }
      expected=""
    elif [ -n "$command" ] && [[ $line == '    '* ]]; then
      expected+="${line#    }"$'\n'
    elif [ -n "$command" ]; then
      local got
      got=$(eval "\"\$census\" $command")$'\n'
      [ "$got" == "$expected" ] || { echo "  veldranox-census $command:"; diff <(echo "$expected") <(echo "$got"); return 1; }
      examples=$((examples + 1))
      command=""
    fi
  done <"$doc"
  [ "$examples" -ge 3 ]
}
check "docs/fdiv-model.md's examples" docs_examples

# The other divide instructions: a line naming the form, then the same division.
"$census" --pair 958237248/9436930 >fdiv.out 2>err
same_division() {  # FORM: its output is a line naming it, then FDIV's
  "$census" --pair 958237248/9436930 --form "$1" >out 2>err &&
    head -n 1 out | grep -q "^${1^^}" && tail -n +2 out | cmp -s - fdiv.out
}
for form in fdivr fidiv fidivr; do check "--form $form: the same division" same_division "$form"; done

refused() {  # NAME, words the message must have, then the census's arguments
  local name=$1 words=$2
  shift 2
  timeout -s KILL 60 "$census" "$@" >out 2>err  # a hang is a failure, not a wait
  local code=$?
  if [ "$code" -eq 2 ] && [ "$(wc -l <err)" -eq 1 ] && grep -q -- "$words" err && [ ! -s out ]; then
    pass "$name"
  else
    fail "$name" "exit $code" "$(cat err)"
  fi
}
refused "1e400 refused" "beyond the double's range" --pair 1e400/3
refused "1e-400 refused alike" "below the double's range" --pair 1e-400/3
refused "a zero divisor has no steps" "finite, non-zero" --trace 1/0x0p0
refused "no slash" "wants X/Y" --pair 1
refused "precision 32" "--precision wants 24, 53 or 64" --pair 1/3 --precision 32
refused "rounding even" "--rounding wants nearest" --pair 1/3 --rounding even
refused "a 17-bit control word" "--control-word wants" --pair 1/3 --control-word 12345
refused "the divider's options alone" "go with --pair" --precision 24
refused "census options with --pair" "take no other options" --pair 1/3 --threads 2
refused "a zero dividend has no steps" "finite, non-zero" --trace 0/3
refused "an unnormal zero dividend has no steps" "finite, non-zero" --trace 0x40000000000000000000/3
refused "an unnormal zero divisor has no steps" "finite, non-zero" --trace 3/0x40000000000000000000
refused "FIDIV's integer" "the divisor must be a 32-bit integer" --pair 1/2.5 --form fidiv
refused "FIDIVR's integer, in 32 bits" "the dividend must be a 32-bit integer" --pair 2147483648/3 --form fidivr
refused "65 significant bits" "more than 64 significant bits" --pair 0x1.0000000000000001p0/1
refused "an unknown form" "--form wants fdiv, fdivr, fidiv or fidivr" --pair 1/3 --form fdivp
finish
