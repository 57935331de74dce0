# The shell suites' common reporting (tests/*/run_tests.sh, fuzz/run_short.sh): each check
# passes or fails by name, and a suite ends with "N passed, M failed" and a non-zero status when
# anything failed. Source it, then call finish.

checks_passed=0
checks_failed=0

# pass NAME
pass() {
  checks_passed=$((checks_passed + 1))
  echo "ok    $1"
}

# fail NAME [DETAIL...]: each detail on a line of its own below the name.
fail() {
  checks_failed=$((checks_failed + 1))
  echo "FAIL  $1"
  shift
  local line
  for line in "$@"; do echo "      $line"; done
}

# check NAME COMMAND...: passes when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# expect NAME GOT WANT: passes when the two strings are the same.
expect() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1" "got:    $(printf '%q' "$2")" "wanted: $(printf '%q' "$3")"
  fi
}

# make_work_folder: $work, a scratch folder removed at the end (kept when KEEP is set), readable
# by the unprivileged user of as_another_user.
make_work_folder() {
  work=$(mktemp -d)
  chmod 755 "$work"
  trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
}

# as_another_user COMMAND...: runs it unprivileged when we are root, so that a read-only file or
# folder is read-only to it.
as_another_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# finish: the count, and the suite's exit status.
finish() {
  echo "$checks_passed passed, $checks_failed failed"
  [ "$checks_failed" -eq 0 ]
}
