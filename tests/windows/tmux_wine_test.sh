#!/usr/bin/env bash
# kep-check.exe in a real terminal emulator (a detached tmux pane) through
# Wine's console: the screen after a run is the transcript, the mark turns
# in place on its row while a pass reads, and a fatal report waits for a key
# that is not shown. Exit 77 (reported as skipped) when tmux is not installed.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../terminal/screens.sh"
exe=$(realpath "${1:?usage: tmux_wine_test.sh PATH-TO-KEP-CHECK.EXE WINE-RUN}")
wine_run=$(realpath "${2:?usage: tmux_wine_test.sh PATH-TO-KEP-CHECK.EXE WINE-RUN}")
command -v tmux >/dev/null 2>&1 || skip "tmux not installed"

socket="kep-wine-test-$$"
at_exit 'tmux -L "$socket" kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"'

start() {  # start NAME: kep-check.exe in NAME's folder, in an 80x25 pane
  tmux -L "$socket" new-session -d -s "$1" -x 80 -y 25 \
    "cd '$work/$1' && '$wine_run' '$exe'; echo \$? > ../$1.status.tmp; mv ../$1.status.tmp ../$1.status; exec sleep 600"
}
capture() { tmux -L "$socket" capture-pane -p -t "$1" > "$work/$1.screen"; }
wait_done() {
  for _ in $(seq 1 600); do [ -f "$work/$1.status" ] && break; sleep 0.05; done
  [ -f "$work/$1.status" ] || { fail "$1: kep-check.exe did not end"; return 1; }
  capture "$1"
}
expect() {  # expect NAME: the screen, without the empty rows after the last, is stdin
  local got want
  got=$(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/$1.screen")
  want=$(cat)
  [ "$got" = "$want" ] || { fail "$1: screen differs"; diff <(echo "$want") <(echo "$got") | sed 's/^/    /'; }
}
expect_status() {
  [ "$(cat "$work/$1.status" 2>/dev/null)" = "$2" ] || fail "$1: exit status $(cat "$work/$1.status" 2>/dev/null), expected $2"
}
# A short run: the transcript.
make_folder "$work/short"
start short
wait_done short
expect_status short 0
expect short < <(transcript)
[ -e "$work/short/DIRLIST" ] && fail "short: DIRLIST not deleted"

# A run whose first pass gets its file slowly, through a FIFO: while it
# reads, its mark turns on row 2 and nothing is below it. (Wine reads a FIFO
# opened with no writer as an empty file, so the run is ended there; the
# short run above shows the whole transcript.)
make_folder "$work/long" 20000
mv "$work/long/kep-enu.txt" "$work/long.txt"
mkfifo "$work/long/kep-enu.txt"
start long
write_slowly "$work/long.txt" "$work/long/kep-enu.txt" > /dev/null 2>&1 &
feeder=$!
seen=""
for _ in $(seq 1 400); do
  capture long
  if [ "$(sed -n 1p "$work/long.screen")" = "Listing the ??? remarks : kep-enu.Lst" ] &&
    [ -z "$(sed -n '3,$p' "$work/long.screen" | tr -d ' \n')" ]; then
    mark=$(sed -n 2p "$work/long.screen")
    case $mark in "Searching : "[\\/\|-]) seen="$seen${mark#Searching : }" ;; esac
  fi
  if ! kill -0 "$feeder" 2>/dev/null; then break; fi
  sleep 0.02
done
# More than one mark seen in the same cell: it turned in place.
turned "$seen" ||
  fail "long: the mark was not seen turning on row 2 (seen: '$seen')"
for pid in $(pgrep -f "^$exe"); do  # the run in this folder only
  [ "$(readlink "/proc/$pid/cwd")" = "$work/long" ] && kill "$pid"
done
wait "$feeder" 2>/dev/null
wait_done long

# A fatal report: the report, then the wait for a key, which is not shown.
make_fatal_folder "$work/fatal"
start fatal
wait_screen fatal "Hit any key"
sleep 0.3
[ -f "$work/fatal.status" ] && fail "fatal: kep-check.exe did not wait for a key"
capture fatal
expect fatal < <(fatal_screen)
tmux -L "$socket" send-keys -t fatal q
wait_done fatal
expect_status fatal 2
grep -q 'q' <(tail -n +5 "$work/fatal.screen") && fail "fatal: the key was shown"
[ -e "$work/fatal/DIRLIST" ] || fail "fatal: DIRLIST was deleted"

finish "terminal checks under Wine"
