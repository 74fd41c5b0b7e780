#!/usr/bin/env bash
# A disk that fills up while the listing is written: the run ends with the
# "Disk full" report, and the listing keeps every whole line that fitted on
# the disk, no part of a line and nothing lost before it. The disk is a real
# 64 KiB tmpfs in a mount namespace of its own; exit 77 (skipped) where the
# system refuses to make one.
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: disk_full_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")
inject=$(realpath "${2:?usage: disk_full_test.sh PATH-TO-KEP-CHECK PATH-TO-INJECT-PRELOAD}")

# 50 remarks and 300 long unpaired quotes: about 36 KB of listing, while the
# tmpfs has room for about 28 KB once the inputs are on it.
mkdir "$work/input"
for i in $(seq 1 50); do printf 'Printer %d is not ready ??? check it\r\n' "$i"; done > "$work/input/kep-enu.txt"
for i in $(seq 1 300); do
  printf 'Choose the "Port %d and press Enter then wait until the light on the printer comes on\r\n' "$i"
done >> "$work/input/kep-enu.txt"
printf 'S_MAIN.BMP\r\n' > "$work/input/DIRLIST"

# The whole listing, on a disk with room.
mkdir "$work/roomy"
cp "$work/input/"* "$work/roomy/"
(cd "$work/roomy" && "$bin" > /dev/null < /dev/null) || fail "roomy: the run failed"

mkdir "$work/small"
unshare -m sh -c "mount -t tmpfs -o size=64k kep-full '$work/small' 2>/dev/null || exit 77
  cp '$work/input/'* '$work/small/' &&
  (cd '$work/small' && '$bin' > '$work/small.out' < /dev/null; echo \$? > '$work/small.status')
  cp '$work/small/KEP-ENU.LST' '$work/small.lst' 2>/dev/null
  exit 0"
case $? in
  77) skip "no tmpfs can be mounted here" ;;
  0) ;;
  *) fail "the tmpfs run could not be made" ;;
esac

[ "$(cat "$work/small.status")" = 2 ] || fail "exit status $(cat "$work/small.status"), expected 2"
grep -q 'Disk full (error 61) writing KEP-ENU.LST' "$work/small.out" ||
  { fail "no disk full report:"; tail -n 3 "$work/small.out" | sed 's/^/    /'; }
kept=$(stat -c %s "$work/small.lst")
whole=$(stat -c %s "$work/roomy/KEP-ENU.LST")
# The kept part is the start of the whole listing (the header's time aside),
# ends in a whole line, and reaches into the quote section.
cmp -s <(head -c "$kept" "$work/roomy/KEP-ENU.LST" | sed 1d) <(sed 1d "$work/small.lst") ||
  fail "the kept listing is not the start of the whole one"
[ "$(tail -c 2 "$work/small.lst" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the kept listing ends in part of a line"
grep -q '^Line ' "$work/small.lst" || fail "no line of the quote section was kept ($kept of $whole bytes)"
[ "$kept" -lt "$whole" ] || fail "the disk did not fill up"

# Again, with the cut back to the last whole line failing (ftruncate: the
# first call cuts the replaced listing, the second would cut back): the
# report says the listing may end in part of a line.
mkdir "$work/nocut"
unshare -m sh -c "mount -t tmpfs -o size=64k kep-full '$work/nocut' 2>/dev/null || exit 77
  cp '$work/input/'* '$work/nocut/' &&
  (cd '$work/nocut' && LD_PRELOAD='$inject' KEP_INJECT_FAIL=ftruncate:5:2 '$bin' > '$work/nocut.out' < /dev/null)
  exit 0"
grep -q 'Disk full (error 61) writing KEP-ENU.LST: KEP-ENU.LST may end in part of a line: cutting it back to its last whole line failed' "$work/nocut.out" ||
  { fail "nocut: no word of the part of a line:"; tail -n 2 "$work/nocut.out" | sed 's/^/    /'; }

# DIRLIST written on a full disk (--write-dirlist, thousands of bitmaps'
# names): the DIRLIST before is kept as it was, with the report, exit 2.
mkdir "$work/fulldir"
unshare -m sh -c "mount -t tmpfs -o size=64k,nr_inodes=10000 kep-full '$work/fulldir' 2>/dev/null || exit 77
  cd '$work/fulldir' && printf 'OLD.BMP\r\n' > DIRLIST && printf '@s_main\r\n' > kep-enu.txt &&
  for i in \$(seq 1 4000); do : > S_A_LONG_NAME_FOR_A_SCREEN_\$i.BMP; done
  '$bin' --write-dirlist > '$work/fulldir.out' 2>&1 < /dev/null; echo \$? > '$work/fulldir.status'
  cp DIRLIST '$work/fulldir.dirlist'; ls -A | grep -c kep-check-new > '$work/fulldir.left'
  exit 0"
[ "$(cat "$work/fulldir.status")" = 2 ] || fail "fulldir: exit status $(cat "$work/fulldir.status"), expected 2"
grep -q 'Disk full (error 61) writing DIRLIST (as DIRLIST.kep-check-new)' "$work/fulldir.out" ||
  { fail "fulldir: no report:"; tail -n 2 "$work/fulldir.out" | sed 's/^/    /'; }
[ "$(cat "$work/fulldir.dirlist")" = "$(printf 'OLD.BMP\r')" ] || fail "fulldir: DIRLIST was changed"
[ "$(cat "$work/fulldir.left")" = 0 ] || fail "fulldir: the new file was left behind"

# A transcript of over a megabyte to a disk that fills up part way (a 1 MiB
# tmpfs, the folder elsewhere): the transcript keeps what the disk took, the
# start of the whole one; the run goes on to its end with the listing whole,
# says so on standard error and ends with status 2.
long_folder() {
  mkdir "$work/$1"
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "%d\r\n", i }' > "$work/$1/kep-enu.txt"
  printf 'S_MAIN.BMP\r\n' > "$work/$1/DIRLIST"
}
long_folder long
(cd "$work/long" && "$bin" > "$work/long.out" < /dev/null) || fail "long: the run failed"
long_folder longfull
mkdir "$work/tiny"
unshare -m sh -c "mount -t tmpfs -o size=1m kep-full '$work/tiny' 2>/dev/null || exit 77
  (cd '$work/longfull' && '$bin' > '$work/tiny/longfull.out' 2> '$work/longfull.err' < /dev/null; echo \$? > '$work/longfull.status')
  cp '$work/tiny/longfull.out' '$work/longfull.out'
  exit 0"
case $? in
  77) skip "no tmpfs can be mounted here" ;;
  0) ;;
  *) fail "the tmpfs run could not be made" ;;
esac
[ "$(cat "$work/longfull.status")" = 2 ] || fail "longfull: exit status $(cat "$work/longfull.status"), expected 2"
grep -qxF 'kep-check: the console output could not all be written' "$work/longfull.err" ||
  { fail "longfull: no report of the lost output:"; sed 's/^/    /' "$work/longfull.err"; }
kept=$(stat -c %s "$work/longfull.out")
[ "$kept" -gt 0 ] && [ "$kept" -lt "$(stat -c %s "$work/long.out")" ] || fail "longfull: $kept bytes of transcript"
cmp -s -n "$kept" "$work/longfull.out" "$work/long.out" || fail "longfull: the transcript is not the start of the whole one"
cmp -s <(sed 1d "$work/longfull/KEP-ENU.LST") <(sed 1d "$work/long/KEP-ENU.LST") || fail "longfull: the listing differs"
[ ! -e "$work/longfull/DIRLIST" ] || fail "longfull: the run did not go on to its end"

finish "disk full checks"
