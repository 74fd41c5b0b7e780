#!/usr/bin/env bash
# Runs kep-check in a real terminal emulator (a detached tmux pane) and
# compares the screen, row by row, with the transcript it must show. The
# same script tests kep-check.exe through Wine's console, given the Wine
# wrapper as the runner; the cases only Linux has (other terminal types,
# signals, job control, reads made slow by the preload) are skipped there.
# Exit 77 (reported as skipped) when tmux is not installed.
#   tmux_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD [RUNNER]
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/screens.sh"
bin=$(realpath "${1:?usage: tmux_test.sh PATH-TO-KEP-CHECK INJECT-PRELOAD [RUNNER]}")
inject=${2:+$(realpath "$2")}
runner=${3:+$(realpath "$3")}
command -v tmux >/dev/null 2>&1 || skip "tmux not installed"
linux() { [ -z "$runner" ]; }

socket="kep-test-$$"
at_exit 'tmux -L "$socket" kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"'

# The command that runs kep-check, through the runner where there is one;
# slow MS is one that has every read of kep-enu.txt wait MS ms first (the
# preload works on Wine's own reads too).
prog="${runner:+'$runner' }'$bin'"
slow() { echo "LD_PRELOAD='$inject' KEP_INJECT_SLOW_MS=$1 KEP_INJECT_SLOW_NAME=kep-enu.txt $prog"; }

# start NAME COLUMNS ROWS [COMMAND]: runs kep-check (or COMMAND) in NAME's
# folder in a pane of that size; wait_done waits for it to end, and leaves
# the screen in NAME.screen, the whole history in NAME.history and the exit
# status in NAME.status.
start() {
  local name=$1 cols=$2 rows=$3 command=${4:-$prog}
  tmux -L "$socket" new-session -d -s "$name" -x "$cols" -y "$rows" \
    "cd '$work/$name' && stty -a > ../$name.before; $command; echo \$? > ../$name.status.tmp; stty -a > ../$name.after; mv ../$name.status.tmp ../$name.status; exec sleep 600"
}
wait_done() {
  local name=$1
  for _ in $(seq 1 600); do
    [ -f "$work/$name.status" ] && break
    sleep 0.05
  done
  [ -f "$work/$name.status" ] || { fail "$name: kep-check did not end"; return 1; }
  capture "$name"
}
capture() {
  local name=$1
  tmux -L "$socket" capture-pane -p -t "$name" > "$work/$name.screen"
  tmux -L "$socket" capture-pane -p -S - -t "$name" > "$work/$name.history"
}
run() { start "$@"; wait_done "$1"; }

# expect NAME FILE: the rows of FILE (screen or history), without the empty
# rows after the last, equal the lines on standard input.
expect() {
  local name=$1 what=$2
  local got
  got=$(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/$name.$what")
  local want
  want=$(cat)
  if [ "$got" != "$want" ]; then
    fail "$name: $what differs"
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
  fi
}
expect_status() {
  local got
  got=$(cat "$work/$1.status" 2>/dev/null)
  [ "$got" = "$2" ] || fail "$1: exit status $got, expected $2"
}

# A complete run on 80x25.
make_folder "$work/full"
run full 80 25
expect_status full 0
expect full screen < <(transcript)
[ -e "$work/full/DIRLIST" ] && fail "full: DIRLIST not deleted"

# A fatal failure on a terminal: the report, then the key wait; the key is
# not shown and the terminal's modes are as before.
make_fatal_folder "$work/fatal"
start fatal 80 25
wait_screen fatal "Hit any key"
sleep 0.3
[ -f "$work/fatal.status" ] && fail "fatal: kep-check did not wait for a key"
capture fatal
expect fatal screen < <(fatal_screen)
tmux -L "$socket" send-keys -t fatal q
wait_done fatal
expect_status fatal 2
grep -q 'q' <(tail -n +5 "$work/fatal.screen") && fail "fatal: the key was echoed"
cmp -s "$work/fatal.before" "$work/fatal.after" || {
  fail "fatal: terminal modes changed"
  diff "$work/fatal.before" "$work/fatal.after" | sed 's/^/    /'
}
[ -e "$work/fatal/DIRLIST" ] || fail "fatal: DIRLIST was deleted"

# While a pass reads (slowly), its mark turns on its row and nothing is
# below it.
make_folder "$work/turning" 20000
start turning 80 25 "$(slow 50)"
wait_screen turning "Searching :"
seen=""
for _ in $(seq 1 400); do
  capture turning
  [ "$(grep -c . "$work/turning.screen")" -gt 2 ] && break
  row=$(sed -n 2p "$work/turning.screen")
  case $row in "Searching : "[\\/\|-]) seen="$seen${row#Searching : }" ;; esac
  sleep 0.01
done
turned "$seen" ||
  fail "turning: the mark was not seen turning on row 2 (seen: '$seen')"
wait_done turning
expect_status turning 0
expect turning screen < <(transcript)

linux || finish "terminal checks under Wine"

# Smaller than the transcript: the first rows scroll away (the line end after
# the last line takes the bottom row), and every mark stays on its own row.
make_folder "$work/small"
run small 80 12
expect_status small 0
expect small screen < <(transcript | tail -n 11)
expect small history < <(transcript)

# Wider and taller.
make_folder "$work/wide"
run wide 132 40
expect_status wide 0
expect wide screen < <(transcript)

# An empty checked text file: no mark; each "Searching : " row goes on with
# what is shown next. After the run, standard error says there was nothing
# to check.
make_folder "$work/empty"
: > "$work/empty/kep-enu.txt"
run empty 80 25
expect_status empty 0
expect empty screen <<'T'
Listing the ??? remarks : kep-enu.Lst
Searching : Searching succesfull and Stopped.

Listing the BMP files to : kep-enu.Lst
Searching :
Checking for unregular Quote's.
Searching : No Errors Found !
Searching sucessfull and stopped.

Checking for the Menu's.
Searching : No Errors Found !

Searching stopped.

End of Program.
kep-check: warning: kep-enu.txt: is empty; nothing is checked
T

# No DIRLIST: the message alone, on row 1.
make_folder "$work/nodir"
rm "$work/nodir/DIRLIST"
run nodir 80 25
expect_status nodir 1
expect nodir screen <<'T'
DIRLIST is EMPTY. Please RUN CHK-KEP.BAT
T

# A terminal that cannot move its cursor: TERM=dumb, or no TERM at all. The
# mark turns in place with a backspace, so the screen is the transcript.
for term in dumb unset; do
  make_folder "$work/$term"
  tmux -L "$socket" new-session -d -s "$term" -x 80 -y 25 \
    "cd '$work/$term' && if [ $term = unset ]; then unset TERM; else TERM=dumb; fi; '$bin'; echo \$? > ../$term.status.tmp; mv ../$term.status.tmp ../$term.status; exec sleep 600"
  wait_done "$term"
  expect_status "$term" 0
  expect "$term" screen < <(transcript)
done

# Keys typed during a run are not shown, the terminal's modes are as before,
# and what was typed is left for the next reader (here the shell's read).
make_folder "$work/typed" 20000
tmux -L "$socket" new-session -d -s typed -x 80 -y 25 \
  "cd '$work/typed' && stty -a > ../typed.before; $(slow 50); echo \$? > ../typed.status.tmp; stty -a > ../typed.after; read -r -t 5 line; echo \"\$line\" > ../typed.read; mv ../typed.status.tmp ../typed.status; exec sleep 600"
wait_screen typed "Searching :"
tmux -L "$socket" send-keys -t typed 'typed ahead' Enter
sleep 0.1
capture typed
grep -q 'typed' "$work/typed.screen" && fail "typed: the keys were shown"
wait_done typed
expect_status typed 0
expect typed screen < <(transcript)
cmp -s "$work/typed.before" "$work/typed.after" || fail "typed: terminal modes changed"
[ "$(cat "$work/typed.read")" = "typed ahead" ] || fail "typed: the type-ahead was lost: '$(cat "$work/typed.read")'"

# Ended by a signal during a run (its reads slow), or at the key wait
# after a fatal report: the terminal's modes are put back, and the process
# ends by that signal.
for sig in TERM HUP QUIT; do
  name=sig$sig
  make_folder "$work/$name" 20000
  start "$name" 80 25 "$(slow 100)"
  wait_screen "$name" "Searching :" || continue
  pkill -"$sig" -x kep-check -P "$(tmux -L "$socket" display -p -t "$name" '#{pane_pid}')"
  wait_done "$name"
  expect_status "$name" "$((128 + $(kill -l "$sig")))"
  cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: terminal modes changed"
done
make_fatal_folder "$work/waitterm"
start waitterm 80 25
wait_screen waitterm "Hit any key"
pkill -TERM -x kep-check -P "$(tmux -L "$socket" display -p -t waitterm '#{pane_pid}')"
wait_done waitterm
expect_status waitterm 143
cmp -s "$work/waitterm.before" "$work/waitterm.after" || {
  fail "waitterm: terminal modes changed"
  diff "$work/waitterm.before" "$work/waitterm.after" | sed 's/^/    /'
}

# A read of the checked text file that takes long: the pass's title and
# "Searching : " are on the screen all the same.
make_folder "$work/slow"
start slow 80 25 "$(slow 1500)"
sleep 1
capture slow
expect slow screen <<'T'
Listing the ??? remarks : kep-enu.Lst
Searching :
T
wait_done slow
expect_status slow 0
expect slow screen < <(transcript)

# Ctrl-C does not interrupt a run: two of them, sent while its reads are
# slow, and seen to come before its end. The shell keeps a handler (not an
# ignore, which kep-check would inherit) so that it lives on to note the
# status, and ignores SIGINT before its last sleep.
make_folder "$work/ctrlc" 20000
tmux -L "$socket" new-session -d -s ctrlc -x 80 -y 25 \
  "trap 'echo interrupted' INT; cd '$work/ctrlc' && $(slow 100); echo \$? > ../ctrlc.status.tmp; trap '' INT; mv ../ctrlc.status.tmp ../ctrlc.status; exec sleep 600"
if wait_screen ctrlc "Searching : "; then
  tmux -L "$socket" send-keys -t ctrlc C-c
  sleep 0.05
  tmux -L "$socket" send-keys -t ctrlc C-c
  capture ctrlc
  grep -q 'End of Program' "$work/ctrlc.screen" && fail "ctrlc: the run had ended before the keys were sent"
  wait_done ctrlc
  expect_status ctrlc 0
  grep -q '^End of Program\.$' "$work/ctrlc.screen" || fail "ctrlc: the run did not end normally"
fi

# Ctrl-Z during a run, under a shell that puts the terminal's modes back
# itself (bash) and one that does not (dash): while the run is stopped the
# modes are as before it, and after fg the run goes on with its mark on a
# row of its own below what the shell wrote, and ends with its closing lines.
for shell in bash dash; do
  command -v "$shell" > /dev/null 2>&1 || { echo "no $shell: Ctrl-Z under it not checked"; continue; }
  name=ctrlz$shell
  make_folder "$work/$name" 40000
  tmux -L "$socket" new-session -d -s "$name" -x 80 -y 25 \
    "cd '$work/$name' && PS1='$ ' exec $shell $([ $shell = bash ] && echo --norc --noprofile) -i"
  wait_screen "$name" '$'
  tmux -L "$socket" send-keys -t "$name" "stty -a > ../$name.before" Enter
  tmux -L "$socket" send-keys -t "$name" "$(slow 100)" Enter
  wait_screen "$name" "Searching :" || continue
  sleep 0.3
  tmux -L "$socket" send-keys -t "$name" C-z
  wait_screen "$name" "Stopped" || continue
  tmux -L "$socket" send-keys -t "$name" "stty -a > ../$name.during" Enter
  for _ in $(seq 1 100); do [ -s "$work/$name.during" ] && break; sleep 0.05; done
  cmp -s "$work/$name.before" "$work/$name.during" || {
    fail "$name: the terminal's modes while stopped are not those before the run"
    diff "$work/$name.before" "$work/$name.during" | sed 's/^/    /'
  }
  # The status is noted by the same command line, so that nothing typed
  # after the run can come out among its last lines.
  tmux -L "$socket" send-keys -t "$name" "fg; echo \$? > ../$name.status" Enter
  for _ in $(seq 1 300); do [ -s "$work/$name.status" ] && break; sleep 0.05; done
  expect_status "$name" 0
  capture "$name"
  grep -q 'Stopped' "$work/$name.history" || fail "$name: the shell's line was drawn over"
  # Below the shell's lines: the mark alone on its row, then the rest.
  sed -n '/Stopped/,$p' "$work/$name.history" | grep -qx '[\\/|-]' ||
    { fail "$name: no mark on a row of its own after fg:"; sed 's/^/    /' "$work/$name.history"; }
  sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/$name.history" | grep -v '^\$' | tail -n 3 |
    diff - <(printf 'Searching stopped.\n\nEnd of Program.\n') > /dev/null ||
    { fail "$name: the screen does not end with the closing lines:"; tail -n 6 "$work/$name.history" | sed 's/^/    /'; }
done

# A background run with its output redirected never touches the terminal:
# with tostop it is not stopped for it, and without it the screen the user
# works in is not cleared.
for tostop in tostop -tostop; do
  name=bg$tostop
  make_folder "$work/$name"
  tmux -L "$socket" new-session -d -s "$name" -x 80 -y 25 \
    "cd '$work/$name' && PS1='$ ' exec bash --norc --noprofile -i"
  wait_screen "$name" '$'
  tmux -L "$socket" send-keys -t "$name" "stty $tostop; echo still here; '$bin' > log 2>&1 & wait \$!; echo \$? > ../$name.status" Enter
  for _ in $(seq 1 200); do [ -s "$work/$name.status" ] && break; sleep 0.05; done
  expect_status "$name" 0
  capture "$name"
  grep -q '^still here$' "$work/$name.screen" || { fail "$name: the screen was cleared"; sed 's/^/    /' "$work/$name.screen"; }
  grep -q 'End of Program' "$work/$name/log" || fail "$name: the run did not complete"
done

# A background run whose output is the terminal (tostop off, so that it may
# write there) is not stopped for the terminal's modes: a background job
# that sets them is stopped by SIGTTOU, so it leaves them alone.
make_folder "$work/bgtty"
tmux -L "$socket" new-session -d -s bgtty -x 80 -y 25 \
  "cd '$work/bgtty' && PS1='$ ' exec bash --norc --noprofile -i"
wait_screen bgtty '$'
tmux -L "$socket" send-keys -t bgtty "stty -tostop; '$bin' & wait \$!; echo \$? > ../bgtty.status" Enter
for _ in $(seq 1 200); do [ -s "$work/bgtty.status" ] && break; sleep 0.05; done
expect_status bgtty 0
capture bgtty
grep -q '^End of Program\.$' "$work/bgtty.screen" || { fail "bgtty: the run did not complete"; sed 's/^/    /' "$work/bgtty.screen"; }

finish "terminal checks"
