# The prologue the shell tests share: a scratch folder $work removed at exit
# (with whatever the test adds through at_exit), fail to note a failed check
# and go on, and finish to report and end with the status CTest reads.
set -u
work=$(mktemp -d)
failures=0
exit_steps=()
at_exit() { exit_steps+=("$1"); }
_lib_on_exit() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step"; done
  rm -rf "$work"
}
trap _lib_on_exit EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# finish WHAT: "WHAT passed" and exit 0, or the count of failures and exit 1.
finish() {
  if [ "$failures" -eq 0 ]; then echo "$1 passed"; exit 0; fi
  echo "$failures of the $1 failed"
  exit 1
}
# skip WHY: exit 77, which CTest reports as skipped.
skip() { echo "skipped: $*"; exit 77; }
