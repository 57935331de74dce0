# Shared by the shell suites: a scratch folder, named checks and their tally, and running a
# command as an unprivileged user (a read-only file or folder is read-only to root only that way).
# Sourced after `set -u`; the suite ends with `finish_checks`.

work=$(mktemp -d)
chmod 755 "$work"  # readable by the unprivileged user
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
passed=0
failed=0

check() {  # name, then a command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

as_another_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

finish_checks() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
