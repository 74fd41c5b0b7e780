#!/usr/bin/env bash
# One failing system call at a time (through the preload): for each kind of
# call a run makes, each of its first calls made to fail in turn, in a plain
# run and in one with --diagnostics, both writing DIRLIST first. No run may
# give a second report, end in status 2 without a report, give a report
# that names no file, or leave a file behind (in the folder or the system's
# temporary folder). A few of the runs go under valgrind, which must find no
# read of memory never written.
#   fault_sweep_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD [MOST-CALLS-A-KIND]
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: fault_sweep_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")
inject=$(realpath "${2:?usage: fault_sweep_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")
most=${3:-30}

# A folder with bitmaps, an old listing and findings of every kind.
mkdir "$work/folder"
: > "$work/folder/S_MAIN.BMP"; : > "$work/folder/S_HELP.BMP"
printf 'an old listing\r\n' > "$work/folder/KEP-ENU.LST"
printf '@s_main\r\n@;s_help;s_gone;\r\n#menu\r\n$a;b\r\nsay "hi, ??? here\r\n"over\r\ntwo"\r\n' > "$work/folder/kep-enu.txt"
ls -A "$work/folder" | sort > "$work/before"

# run NAME ARGS...: one run in a fresh copy of the folder, TMPDIR its own.
run() {
  local name=$1; shift
  rm -rf "$work/$name" "$work/$name.tmp"
  cp -r "$work/folder" "$work/$name"
  mkdir "$work/$name.tmp"
  (cd "$work/$name" && TMPDIR="$work/$name.tmp" "$@" > "$work/$name.out" 2> "$work/$name.err" < /dev/null)
  echo $? > "$work/$name.status"
}

# judge NAME WHAT: the rules above, for the run NAME (WHAT says which).
judge() {
  local name=$1 what=$2 status reports
  status=$(cat "$work/$name.status")
  case $status in 0|1|2) ;; *) fail "$what: exit status $status"; return ;; esac
  # The reports: the messages on standard error, and in a plain run those
  # of the transcript (which standard error repeats, as it goes to a file:
  # the same report counts once).
  {
    grep -a '^kep-check: ' "$work/$name.err" | grep -av '^kep-check: warning: ' | sed 's/^kep-check: //'
    if [ "${diagnostics-}" = no ]; then
      tr -d '\r' < "$work/$name.out" | grep -a -e '(error [0-9]*)' -e 'DIRLIST is EMPTY' | sed 's/^Searching : //'
    fi
  } | sort -u > "$work/$name.reports"
  reports=$(wc -l < "$work/$name.reports")
  [ "$reports" -le 1 ] || { fail "$what: $reports reports:"; sed 's/^/    /' "$work/$name.reports"; }
  [ "$status" = 2 ] && [ "$reports" = 0 ] && fail "$what: exit status 2 with no report"
  if grep -a '(error [0-9]*)' "$work/$name.reports" | grep -avE '\(error [0-9]+\) [a-z]+ [^ :]' > /dev/null; then
    fail "$what: a report names no file: $(cat "$work/$name.reports")"
  fi
  # What the folder may hold: what it held, less DIRLIST after a complete
  # run, and nothing else.
  ls -A "$work/$name" | grep -vx DIRLIST | sort > "$work/$name.after"
  grep -vx DIRLIST "$work/before" | cmp -s - "$work/$name.after" ||
    fail "$what: the folder holds $(tr '\n' ' ' < "$work/$name.after")"
  [ -z "$(ls -A "$work/$name.tmp")" ] || fail "$what: left in TMPDIR: $(ls -A "$work/$name.tmp")"
}

runs=0
for diagnostics in no yes; do
  args=(--write-dirlist)
  [ $diagnostics = yes ] && args+=(--diagnostics)
  # The calls a calm run makes, by kind.
  run calm env LD_PRELOAD="$inject" KEP_INJECT_COUNT="$work/counts" "$bin" "${args[@]}"
  judge calm "a calm run"
  [ "$(cat "$work/calm.status")" = 2 ] && fail "the calm run failed: $(cat "$work/calm.out" "$work/calm.err")"
  while read -r call count; do
    error=5  # EIO
    [ "$call" = write ] && error=28  # ENOSPC
    for nth in $(seq 1 $((count < most ? count : most))); do
      run swept env LD_PRELOAD="$inject" KEP_INJECT_FAIL="$call:$error:$nth" "$bin" "${args[@]}"
      judge swept "$call $nth of $count (--diagnostics $diagnostics)"
      runs=$((runs + 1))
    done
  done < "$work/counts"
done
echo "$runs runs with one failing call"

# Under valgrind (not for a build with a sanitizer, which valgrind cannot
# run: KEP_SWEEP_VALGRIND=0): the first few calls that tell a file's kind,
# failing.
if [ "${KEP_SWEEP_VALGRIND:-1}" = 0 ]; then
  echo "a build with a sanitizer: valgrind not run"
elif command -v valgrind > /dev/null; then
  diagnostics=no
  for call in fstat lstat stat; do
    for nth in 1 2 3 4; do
      run valgrind env LD_PRELOAD="$inject" KEP_INJECT_FAIL="$call:5:$nth" \
        valgrind -q --error-exitcode=99 "$bin" --write-dirlist
      [ "$(cat "$work/valgrind.status")" = 99 ] &&
        { fail "valgrind: $call $nth: $(grep -a '==' "$work/valgrind.err" | head -5)"; continue; }
      judge valgrind "$call $nth under valgrind"
    done
  done
else
  echo "no valgrind: reads of memory never written not looked for"
fi

finish "fault sweep"
