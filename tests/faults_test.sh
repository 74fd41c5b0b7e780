#!/usr/bin/env bash
# Faults from outside the process: a full disk, files that may not be read
# or written, folders where files should be, links where files should be,
# inputs that are no files, DIRLIST removed and the checked file changed
# during the run, and system calls that fail one at a time (through the
# preload libkep_inject.so). Each check asserts the exit status, the
# report's wording, what the listing keeps and that DIRLIST is kept. Runs as
# root in CI, where permission bits stop nothing, so those checks run as a
# plain user through setpriv.
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: faults_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")
inject=$(realpath "${2:?usage: faults_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")
chmod 755 "$work"
at_exit 'chmod -R u+rwx "$work" 2>/dev/null'
banner=--------------------------------------------------

folder() {  # a folder with a small checked text file and DIRLIST
  mkdir -p "$work/$1"
  chmod 755 "$work/$1"
  printf '??? first\r\n@s_main\r\n' > "$work/$1/kep-enu.txt"
  printf 'S_MAIN.BMP\r\n' > "$work/$1/DIRLIST"
}
# go NAME [COMMAND...]: runs kep-check in NAME (or COMMAND, which may hold
# setpriv's arguments before it, or an env), stdout to NAME.out
go() {
  local name=$1; shift
  [ $# -eq 0 ] && set -- "$bin"
  [ "$1" = setpriv ] && set -- "$@" "$bin"
  (cd "$work/$name" && "$@" > "$work/$name.out" 2> "$work/$name.err" < /dev/null)
  echo $? > "$work/$name.status"
}
as_user() {
  if [ "$(id -u)" = 0 ]; then
    echo setpriv --reuid=nobody --regid=nogroup --clear-groups
  fi
}
# check NAME STATUS REPORT: the exit status, and the report on a line of its
# own or right after "Searching : ", where the cursor stood.
check() {
  local name=$1 status=$2 report=$3
  [ "$(cat "$work/$name.status")" = "$status" ] ||
    fail "$name: exit status $(cat "$work/$name.status"), expected $status"
  tr -d '\r' < "$work/$name.out" | grep -qxF -e "$report" -e "Searching : $report" ||
    { fail "$name: no line '$report' in:"; sed 's/^/    /' "$work/$name.out"; }
  [ -e "$work/$name/DIRLIST" ] || fail "$name: DIRLIST was deleted"
}
listing_is() {  # listing_is NAME: the listing equals the lines on stdin (header masked)
  local name=$1 got want
  got=$(sed -E '1s/Date: .*/Date: */' "$work/$name/KEP-ENU.LST" | tr -d '\r')
  want=$(cat)
  [ "$got" = "$want" ] || { fail "$name: listing differs"; diff <(echo "$want") <(echo "$got") | sed 's/^/    /'; }
}
header_and_frame() {
  printf 'KEP-ENU.LST Check file.      Date: *\n%s\nListing the ??? remarks.\n%s\n' "$banner" "$banner"
}

# with NAME VAR=VALUE...: go NAME with the preload and those settings.
with() {
  local name=$1; shift
  go "$name" env LD_PRELOAD="$inject" "$@" "$bin"
}

# The disk fills while the listing is written (its first write fails with
# ENOSPC): the report, and no claim of success.
folder full
with full KEP_INJECT_FAIL=write:28:1 KEP_INJECT_FAIL_NAME=KEP-ENU.LST
check full 2 "Disk full (error 61) writing KEP-ENU.LST"
grep -q 'Searching succesfull' "$work/full.out" && fail "full: the remark pass claimed success"

# A listing that is a symbolic link to a file elsewhere, or to nothing: the
# run refuses it and writes nothing anywhere.
printf 'precious\n' > "$work/precious"
for target in precious nowhere; do
  name=symlink$target
  folder "$name"
  ln -s "../$target" "$work/$name/KEP-ENU.LST"
  go "$name"
  check "$name" 2 "Path/File access error (error 75) opening KEP-ENU.LST: KEP-ENU.LST is a symbolic link; remove it and run again"
done
[ "$(cat "$work/precious")" = precious ] || fail "symlinkprecious: the file it names was changed"
[ -e "$work/nowhere" ] && fail "symlinknowhere: a file was made where it points"

# A listing with other names (a snapshot made with cp -al): the new listing
# is a new file, and the snapshot keeps the old one.
folder snapshot
go snapshot
cp -al "$work/snapshot" "$work/snapshot.old"
printf '??? changed\r\n' > "$work/snapshot/kep-enu.txt"
printf 'S_MAIN.BMP\r\n' > "$work/snapshot/DIRLIST"
cp "$work/snapshot.old/KEP-ENU.LST" "$work/snapshot.lst.before"
go snapshot
[ "$(cat "$work/snapshot.status")" = 0 ] || fail "snapshot: exit status $(cat "$work/snapshot.status")"
cmp -s "$work/snapshot.old/KEP-ENU.LST" "$work/snapshot.lst.before" || fail "snapshot: the other name's listing was changed"
grep -q 'changed' "$work/snapshot/KEP-ENU.LST" || fail "snapshot: the new listing was not written"

# Inputs that are no regular files: refused at their open without waiting
# on them, DIRLIST kept.
notregular() {  # notregular NAME FILE REPORT-FILE: after the folder is set up
  local name=$1 file=$2
  (cd "$work/$name" && timeout 10 "$bin" > "$work/$name.out" 2> "$work/$name.err" < "${3:-/dev/null}")
  echo $? > "$work/$name.status"
  check "$name" 2 "Path/File access error (error 75) opening $file: $file is not a regular file"
}
folder fifo
rm "$work/fifo/kep-enu.txt"; mkfifo "$work/fifo/kep-enu.txt"
notregular fifo kep-enu.txt
folder zerotxt
ln -sf /dev/zero "$work/zerotxt/kep-enu.txt"
notregular zerotxt kep-enu.txt
folder zerodir
ln -sf /dev/zero "$work/zerodir/DIRLIST"
notregular zerodir DIRLIST
folder pipe
ln -sf /dev/stdin "$work/pipe/kep-enu.txt"
(cd "$work/pipe" && printf '??? a\r\n' | timeout 10 "$bin" > "$work/pipe.out" 2> "$work/pipe.err")
echo $? > "$work/pipe.status"
check pipe 2 "Path/File access error (error 75) opening kep-enu.txt: kep-enu.txt is not a regular file"

# Outputs that are no regular files: refused before a byte is written and
# without waiting (a FIFO has no reader), DIRLIST kept. A character device
# (the null device), a block device (a loop device over a disk image, whose
# bytes stay as they were), a FIFO and a socket, as the listing and as the
# new DIRLIST. Devices need root; a socket needs python3.
make_node() {  # make_node KIND PATH: false where it cannot be made here
  case $1 in
    char) mknod "$2" c 1 3 2>/dev/null ;;
    block) [ -n "$loop" ] && mknod "$2" b "$(stat -c '%t' "$loop" | xargs printf '%d')" \
             "$(stat -c '%T' "$loop" | xargs printf '%d')" 2>/dev/null ;;
    fifo) mkfifo "$2" ;;
    socket) command -v python3 > /dev/null &&
      python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$2" ;;
  esac
}
loop=
head -c 65536 /dev/urandom > "$work/disk.img"
cp "$work/disk.img" "$work/disk.before"
if [ "$(id -u)" = 0 ] && loop=$(losetup -f --show "$work/disk.img" 2>/dev/null); then
  at_exit 'losetup -d "$loop" 2>/dev/null'
else
  loop=
  echo "no loop device: the block device not checked"
fi
for kind in char block fifo socket; do
  name=output$kind
  folder "$name"
  make_node "$kind" "$work/$name/KEP-ENU.LST" || { echo "no $kind node: not checked"; continue; }
  (cd "$work/$name" && timeout 10 "$bin" > "$work/$name.out" 2> "$work/$name.err" < /dev/null)
  echo $? > "$work/$name.status"
  check "$name" 2 "Path/File access error (error 75) opening KEP-ENU.LST: KEP-ENU.LST is not a regular file"
  name=newdirlist$kind
  folder "$name"
  : > "$work/$name/S_MAIN.BMP"
  make_node "$kind" "$work/$name/DIRLIST.kep-check-new"
  (cd "$work/$name" && timeout 10 "$bin" --write-dirlist > "$work/$name.out" 2> "$work/$name.err" < /dev/null)
  echo $? > "$work/$name.status"
  check "$name" 2 "Path/File access error (error 75) opening DIRLIST.kep-check-new: DIRLIST.kep-check-new is not a regular file"
  [ "$(cat "$work/$name/DIRLIST")" = "$(printf 'S_MAIN.BMP\r')" ] || fail "$name: DIRLIST was changed"
done
cmp -s "$work/disk.img" "$work/disk.before" || fail "outputblock: the disk behind the block device was written"

# The checked file changed during the run (its reads made slow): grown, or
# rewritten at the same size with its modification time put back. The run
# ends with the report, the listing keeps whole lines, DIRLIST stays.
for how in grown sametime; do
  name=changed$how
  folder "$name"
  yes '??? Press any key' | head -n 20000 | sed 's/$/\r/' > "$work/$name/kep-enu.txt"
  (cd "$work/$name" && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=100 KEP_INJECT_SLOW_NAME=kep-enu.txt \
    "$bin" > "$work/$name.out" 2> "$work/$name.err" < /dev/null; echo $? > "$work/$name.status") &
  for _ in $(seq 1 500); do [ -e "$work/$name/KEP-ENU.LST" ] && break; sleep 0.01; done
  sleep 0.3
  if [ $how = grown ]; then
    printf 'more\r\n' >> "$work/$name/kep-enu.txt"
  else
    mtime=$(stat -c %y "$work/$name/kep-enu.txt")
    printf '!' | dd of="$work/$name/kep-enu.txt" bs=1 seek=0 conv=notrunc status=none
    touch -m -d "$mtime" "$work/$name/kep-enu.txt"
    [ "$(stat -c %y "$work/$name/kep-enu.txt")" = "$mtime" ] || fail "$name: the time was not put back"
  fi
  wait
  check "$name" 2 "Path/File access error (error 75) reading kep-enu.txt: kep-enu.txt changed during the run; run the check again"
  tail -c 2 "$work/$name/KEP-ENU.LST" | od -c | grep -q '\\r  \\n' || fail "$name: the listing does not end in a whole line"
done

# A folder that cannot be listed (readdir fails): a report naming it, not
# "not found" for the case variant it would have found.
folder readdir
mv "$work/readdir/kep-enu.txt" "$work/readdir/KEP-ENU.TXT"
with readdir KEP_INJECT_FAIL=readdir:5
check readdir 2 "Path/File access error (error 75) listing $work/readdir: Input/output error"

# A bitmap whose kind cannot be told (a link, whose stat fails) fails the
# writing of DIRLIST: it is not taken for no bitmap, missing from DIRLIST.
folder statbmp
: > "$work/statbmp/real.bmp.data"
ln -s real.bmp.data "$work/statbmp/S_MAIN.BMP"
go statbmp env LD_PRELOAD="$inject" KEP_INJECT_FAIL='stat:5@S_MAIN.BMP' "$bin" --write-dirlist
check statbmp 2 "Path/File access error (error 75) listing $work/statbmp: Input/output error"
[ "$(cat "$work/statbmp/DIRLIST")" = "$(printf 'S_MAIN.BMP\r')" ] || fail "statbmp: DIRLIST was changed"

# An identity that cannot be told (stat fails) fails the run: the listing,
# a second name of kep-enu.txt, is never taken for another file.
folder nostat
ln "$work/nostat/kep-enu.txt" "$work/nostat/KEP-ENU.LST"
cp "$work/nostat/kep-enu.txt" "$work/nostat.before"
with nostat KEP_INJECT_FAIL=stat:5
check nostat 2 "Path/File access error (error 75) opening KEP-ENU.LST: Input/output error"
cmp -s "$work/nostat/kep-enu.txt" "$work/nostat.before" || fail "nostat: kep-enu.txt was changed"

# A signal during a call (EINTR), at the first call of each kind on a file
# where a failure would end the run, and a standard output that is full for
# a moment (EAGAIN): the call is made again, and the run is as a calm one.
folder calm
go calm
folder calmdir
: > "$work/calmdir/S_MAIN.BMP"
go calmdir "$bin" --write-dirlist
for fault in open:DIRLIST read:DIRLIST fstat:DIRLIST read:kep-enu.txt lstat:KEP-ENU.LST \
    write:KEP-ENU.LST lseek:KEP-ENU.LST ftruncate:KEP-ENU.LST write:*.out unlink:DIRLIST \
    flock:retry-flock-4 readdir:retry-readdir-4 write:*.out:11; do
  IFS=: read -r call file error <<< "$fault"
  name=retry-$call-${error:-4}
  folder "$name"
  with "$name" KEP_INJECT_FAIL="$call:${error:-4}:1" KEP_INJECT_FAIL_NAME="$file"
  [ "$(cat "$work/$name.status")" = 0 ] ||
    { fail "$name ($file): exit status $(cat "$work/$name.status")"; sed 's/^/    /' "$work/$name.out"; }
  cmp -s "$work/$name.out" "$work/calm.out" || fail "$name ($file): the output differs from a calm run"
done
for fault in lstat:DIRLIST.kep-check-new write:DIRLIST.kep-check-new fsync:DIRLIST.kep-check-new \
    rename:DIRLIST.kep-check-new; do
  IFS=: read -r call file <<< "$fault"
  name=retry-dirlist-$call
  folder "$name"
  : > "$work/$name/S_MAIN.BMP"
  go "$name" env LD_PRELOAD="$inject" KEP_INJECT_FAIL="$call:4:1" KEP_INJECT_FAIL_NAME="$file" "$bin" --write-dirlist
  [ "$(cat "$work/$name.status")" = 0 ] ||
    { fail "$name: exit status $(cat "$work/$name.status")"; sed 's/^/    /' "$work/$name.out"; }
  cmp -s "$work/$name.out" "$work/calmdir.out" || fail "$name: the output differs from a calm run"
done

# Where the system's temporary folder makes no unnamed files (O_TMPFILE
# refused) and the named one cannot lose its name when it is made, it is
# removed at the end; where that fails too, the warning names it. A later
# pass's lines of more than a megabyte go to such a file.
for unlinks in 1:1 1; do
  name=tmpfile${unlinks//:/-}
  folder "$name"
  mkdir "$work/$name.tmp"
  yes 'a"b' | head -n 150000 | sed 's/$/\r/' > "$work/$name/kep-enu.txt"
  go "$name" env TMPDIR="$work/$name.tmp" LD_PRELOAD="$inject" \
    KEP_INJECT_FAIL="open:95:1@$name.tmp,unlink:$unlinks@kep-check-*" "$bin"
  [ "$(cat "$work/$name.status")" = 0 ] || fail "$name: exit status $(cat "$work/$name.status")"
  left=$(ls -A "$work/$name.tmp")
  if [ "$unlinks" = 1:1 ]; then
    [ -z "$left" ] || fail "$name: left in the temporary folder: $left"
    [ -s "$work/$name.err" ] && fail "$name: a warning: $(cat "$work/$name.err")"
  else
    [ -n "$left" ] || fail "$name: the temporary file was never made"
    grep -qxF "kep-check: warning: Path/File access error (error 75) removing $work/$name.tmp/$left: Operation not permitted" \
      "$work/$name.err" || fail "$name: no warning naming $left: $(cat "$work/$name.err")"
  fi
done

# A failure after the console output has failed (every read fails, so
# DIRLIST's does): the report on standard error, and no key wait.
folder deaf
(cd "$work/deaf" && LD_PRELOAD="$inject" KEP_INJECT_FAIL=read:5 "$bin" > /dev/full 2> "$work/deaf.err" < /dev/null)
echo $? > "$work/deaf.status"
[ "$(cat "$work/deaf.status")" = 2 ] || fail "deaf: exit status $(cat "$work/deaf.status")"
grep -qxF 'kep-check: Path/File access error (error 75) reading DIRLIST: Input/output error' "$work/deaf.err" ||
  { fail "deaf: the report is not on standard error:"; sed 's/^/    /' "$work/deaf.err"; }

# A transcript of over a megabyte to a standard output whose writes each
# take only part of what they are given (1,000 bytes): nothing is lost.
long_folder() {
  folder "$1"
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "%d\r\n", i }' >> "$work/$1/kep-enu.txt"
}
long_folder long
go long
[ "$(cat "$work/long.status")" = 0 ] || fail "long: exit status $(cat "$work/long.status")"
long_folder longshort
with longshort KEP_INJECT_SHORT_WRITE=1000
[ "$(cat "$work/longshort.status")" = 0 ] || fail "longshort: exit status $(cat "$work/longshort.status")"
cmp -s "$work/longshort.out" "$work/long.out" || fail "longshort: the transcript differs"

# A read-only listing file, as a plain user.
if [ -n "$(as_user)" ] || [ "$(id -u)" != 0 ]; then
  folder readonly
  printf 'an earlier listing\r\n' > "$work/readonly/KEP-ENU.LST"
  chmod 444 "$work/readonly/KEP-ENU.LST"
  go readonly $(as_user)
  check readonly 2 "Path/File access error (error 75) opening KEP-ENU.LST: Permission denied"
  [ "$(cat "$work/readonly/KEP-ENU.LST")" = "$(printf 'an earlier listing\r')" ] ||
    fail "readonly: the old listing was changed"

  # A read-only folder: the listing cannot be created.
  folder rofolder
  chmod 555 "$work/rofolder"
  go rofolder $(as_user)
  check rofolder 2 "Path/File access error (error 75) opening KEP-ENU.LST: Permission denied"
  chmod 755 "$work/rofolder"
  [ -e "$work/rofolder/KEP-ENU.LST" ] && fail "rofolder: a listing appeared"

  # An unreadable checked text file: the listing keeps its header and frame.
  folder notxt
  chmod 777 "$work/notxt"
  chmod 000 "$work/notxt/kep-enu.txt"
  go notxt $(as_user)
  check notxt 2 "Path/File access error (error 75) opening kep-enu.txt: Permission denied"
  listing_is notxt < <(header_and_frame)

  # An unreadable DIRLIST: no listing.
  folder nodir
  chmod 777 "$work/nodir"
  chmod 000 "$work/nodir/DIRLIST"
  go nodir $(as_user)
  check nodir 2 "Path/File access error (error 75) opening DIRLIST: Permission denied"
  [ -e "$work/nodir/KEP-ENU.LST" ] && fail "nodir: a listing was written"
else
  echo "no setpriv: permission checks skipped"
fi

# Folders where the files should be.
folder txtdir
rm "$work/txtdir/kep-enu.txt"; mkdir "$work/txtdir/kep-enu.txt"
go txtdir
check txtdir 2 "Path/File access error (error 75) opening kep-enu.txt: Is a directory"
listing_is txtdir < <(header_and_frame)

folder dirdir
rm "$work/dirdir/DIRLIST"; mkdir "$work/dirdir/DIRLIST"
go dirdir
check dirdir 2 "Path/File access error (error 75) opening DIRLIST: Is a directory"

folder lstdir
mkdir "$work/lstdir/KEP-ENU.LST"
go lstdir
check lstdir 2 "Path/File access error (error 75) opening KEP-ENU.LST: Is a directory"

# A listing that is a link to an input: refused before anything is written,
# with a report that names both; neither input changes.
for link in symbolic hard dirlist; do
  name=link$link
  folder "$name"
  cp "$work/$name/kep-enu.txt" "$work/$name.txt.before"
  cp "$work/$name/DIRLIST" "$work/$name.dirlist.before"
  case $link in
    symbolic) ln -s kep-enu.txt "$work/$name/KEP-ENU.LST"; input=kep-enu.txt ;;
    hard) ln "$work/$name/kep-enu.txt" "$work/$name/KEP-ENU.LST"; input=kep-enu.txt ;;
    dirlist) ln -s DIRLIST "$work/$name/KEP-ENU.LST"; input=DIRLIST ;;
  esac
  go "$name"
  check "$name" 2 "File already open (error 55) opening KEP-ENU.LST: KEP-ENU.LST is the same file as $input"
  cmp -s "$work/$name/kep-enu.txt" "$work/$name.txt.before" || fail "$name: kep-enu.txt was changed"
  cmp -s "$work/$name/DIRLIST" "$work/$name.dirlist.before" || fail "$name: DIRLIST was changed"
done

# A run held open by slow reads of the checked file (each read of it waits
# 200 ms): slow NAME starts one in NAME in the background, its status in
# NAME.status, and returns once it has made its listing.
slow() {
  local name=$1
  (cd "$work/$name" && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=200 KEP_INJECT_SLOW_NAME=kep-enu.txt \
    exec "$bin" > "$work/$name.out" 2> "$work/$name.err" < /dev/null) &
  slow_pid=$!
  for _ in $(seq 1 500); do [ -e "$work/$name/KEP-ENU.LST" ] && break; sleep 0.01; done
}
# A checked file that takes a few reads: the run lasts seconds.
many_lines() { yes 'Press any key to continue, or the printer is not ready' | head -n 6000 | sed 's/$/\r/'; }

# Two runs at once in one folder: the second is refused at once and touches
# nothing; the first completes unharmed, with the listing a run alone
# writes. A run killed outright leaves no lock behind.
folder alone
many_lines >> "$work/alone/kep-enu.txt"
cp -r "$work/alone" "$work/twice"
go alone
slow twice
(cd "$work/twice" && "$bin" > "$work/second.out" 2> "$work/second.err" < /dev/null; echo $? > "$work/second.status")
[ "$(cat "$work/second.status")" = 2 ] || fail "second: exit status $(cat "$work/second.status"), expected 2"
second_report="Permission denied (error 70) locking this folder: another kep-check is running in this folder"
[ "$(tr -d '\r' < "$work/second.out")" = "$second_report" ] ||
  { fail "second: other output:"; sed 's/^/    /' "$work/second.out"; }
# Standard output is a file: the report is on standard error too.
[ "$(cat "$work/second.err")" = "kep-check: $second_report" ] ||
  { fail "second: other messages:"; sed 's/^/    /' "$work/second.err"; }
# A second run that would write DIRLIST is refused before it does.
cp "$work/twice/DIRLIST" "$work/twice.dirlist" 2>/dev/null
: > "$work/twice/S_OTHER.BMP"
(cd "$work/twice" && "$bin" --write-dirlist > "$work/third.out" 2>&1 < /dev/null; echo $? > "$work/third.status")
[ "$(cat "$work/third.status")" = 2 ] || fail "third: exit status $(cat "$work/third.status"), expected 2"
[ ! -e "$work/twice/DIRLIST" ] || cmp -s "$work/twice/DIRLIST" "$work/twice.dirlist" ||
  fail "third: DIRLIST was written while another run held the folder"
kill -0 "$slow_pid" 2>/dev/null || fail "twice: the first run had ended before the second was refused"
wait "$slow_pid"
twice_status=$?
[ "$twice_status" = 0 ] || fail "twice: the first run ended with $twice_status"
cmp -s <(sed 1d "$work/twice/KEP-ENU.LST") <(sed 1d "$work/alone/KEP-ENU.LST") ||
  fail "twice: the first run's listing differs from a run alone"
cmp -s "$work/twice.out" "$work/alone.out" || fail "twice: the first run's output differs from a run alone"
folder killed
many_lines >> "$work/killed/kep-enu.txt"
slow killed
kill -KILL "$slow_pid"
wait "$slow_pid" 2>/dev/null
ls -A "$work/killed" | sort | tr '\n' ' ' | grep -qx 'DIRLIST KEP-ENU.LST kep-enu.txt ' ||
  fail "killed: the folder holds $(ls -A "$work/killed")"
go killed
[ "$(cat "$work/killed.status")" = 0 ] || fail "killed: the next run ended with $(cat "$work/killed.status")"

# A hang-up the caller ignores (nohup) does not end the run: here while its
# reads are slow.
folder nohup
(cd "$work/nohup" && trap '' HUP && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=300 \
  KEP_INJECT_SLOW_NAME=kep-enu.txt exec "$bin" > "$work/nohup.out" < /dev/null) &
nohup_run=$!
sleep 0.2
kill -HUP "$nohup_run" 2>/dev/null
wait "$nohup_run"
nohup_status=$?
[ "$nohup_status" = 0 ] || fail "nohup: exit status $nohup_status, expected 0"

# DIRLIST removed by someone else during the run: the message at the delete
# step, a complete listing, exit status 1.
folder vanish
many_lines >> "$work/vanish/kep-enu.txt"
slow vanish
rm -f "$work/vanish/DIRLIST"
kill -0 "$slow_pid" 2>/dev/null || fail "vanish: the run had ended before DIRLIST was removed"
wait "$slow_pid"
vanish_status=$?
[ "$vanish_status" = 1 ] || fail "vanish: exit status $vanish_status, expected 1"
tr -d '\r' < "$work/vanish.out" | tail -n 2 | diff - <(printf 'No Errors Found !\nDIRLIST is EMPTY. Please RUN CHK-KEP.BAT\n') > /dev/null ||
  { fail "vanish: the run did not end with the message:"; tail -n 3 "$work/vanish.out" | sed 's/^/    /'; }
tail -c 28 "$work/vanish/KEP-ENU.LST" | grep -q -- '------ End of List ------' || fail "vanish: the listing is not complete"

# A run confined to one processor (taskset) starts no thread of its own,
# where one free to run on more starts some for a checked file this large:
# counted while its reads are slow.
if command -v taskset > /dev/null 2>&1; then
  first_cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
  for name in cores_free cores_one; do
    folder "$name"
    { many_lines; many_lines; } >> "$work/$name/kep-enu.txt"
    confine=()
    [ "$name" = cores_one ] && confine=(taskset -c "$first_cpu")
    (cd "$work/$name" && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=200 KEP_INJECT_SLOW_NAME=kep-enu.txt \
      exec "${confine[@]}" "$bin" > "$work/$name.out" 2> "$work/$name.err" < /dev/null) &
    run=$!
    for _ in $(seq 1 500); do [ -e "$work/$name/KEP-ENU.LST" ] && break; sleep 0.01; done
    threads=$(ls "/proc/$run/task" 2>/dev/null | wc -l)
    wait "$run" || fail "$name: exit status $?"
    if [ "$name" = cores_one ]; then
      [ "$threads" = 1 ] || fail "cores_one: $threads threads on one processor"
    elif [ "$(nproc)" -gt 1 ]; then
      [ "$threads" -gt 1 ] || fail "cores_free: $threads thread on $(nproc) processors"
    fi
  done
  cmp -s <(sed 1d "$work/cores_one/KEP-ENU.LST") <(sed 1d "$work/cores_free/KEP-ENU.LST") ||
    fail "cores_one: the listing differs from the run on more processors"
else
  echo "taskset not installed: a run confined to one processor not checked"
fi

finish "fault checks"
