#!/usr/bin/env bash
# kep-check.exe's own guards, as far as Wine shows them: a second run in a
# folder is refused while the first goes on, a listing that is a link to the
# checked text file is refused before a byte of it changes, an input that
# is a device is refused, and a checked file changed during the run (its
# reads made slow by the preload, which slows Wine's reads too) ends it.
# (Wine follows symbolic links itself and makes no short names, so the
# refusal of a listing that is a symbolic link is the Linux tests'.)
. "$(dirname "$0")/../lib.sh"
usage="usage: faults_wine_test.sh PATH-TO-KEP-CHECK.EXE WINE-RUN INJECT-PRELOAD"
exe=$(realpath "${1:?$usage}")
wine_run=$(realpath "${2:?$usage}")
inject=$(realpath "${3:?$usage}")

# The first run is held open by slow reads of its checked file (the preload
# slows Wine's reads as any other's).
mkdir "$work/twice"
printf 'S_MAIN.BMP\r\n' > "$work/twice/DIRLIST"
yes 'Press any key to continue' | head -n 20000 | sed 's/$/\r/' > "$work/twice/kep-enu.txt"
(cd "$work/twice" && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=300 KEP_INJECT_SLOW_NAME=kep-enu.txt \
  "$wine_run" "$exe" > "$work/first.out" < /dev/null; echo $? > "$work/first.status") &
for _ in $(seq 1 1000); do [ -e "$work/twice/KEP-ENU.LST" ] && break; sleep 0.01; done
(cd "$work/twice" && "$wine_run" "$exe" > "$work/second.out" < /dev/null; echo $? > "$work/second.status")
[ -e "$work/first.status" ] && fail "twice: the first run had ended before the second was refused"
wait
[ "$(cat "$work/second.status")" = 2 ] || fail "second: exit status $(cat "$work/second.status"), expected 2"
[ "$(tr -d '\r' < "$work/second.out")" = "Permission denied (error 70) locking this folder: another kep-check is running in this folder" ] ||
  { fail "second: other output:"; sed 's/^/    /' "$work/second.out"; }
[ "$(cat "$work/first.status")" = 0 ] || fail "first: exit status $(cat "$work/first.status")"
tail -c 28 "$work/twice/KEP-ENU.LST" | grep -q -- '------ End of List ------' || fail "first: the listing is not complete"

mkdir "$work/link"
printf 'S_MAIN.BMP\r\n' > "$work/link/DIRLIST"
printf 'a ???\r\n' > "$work/link/kep-enu.txt"
ln -s kep-enu.txt "$work/link/KEP-ENU.LST"
(cd "$work/link" && "$wine_run" "$exe" > "$work/link.out" < /dev/null; echo $? > "$work/link.status")
[ "$(cat "$work/link.status")" = 2 ] || fail "link: exit status $(cat "$work/link.status"), expected 2"
grep -q 'File already open (error 55) opening KEP-ENU.LST: KEP-ENU.LST is the same file as kep-enu.txt' "$work/link.out" ||
  { fail "link: no report:"; sed 's/^/    /' "$work/link.out"; }
[ "$(cat "$work/link/kep-enu.txt")" = "$(printf 'a ???\r')" ] || fail "link: kep-enu.txt was changed"

mkdir "$work/device"
printf 'S_MAIN.BMP\r\n' > "$work/device/DIRLIST"
ln -s /dev/zero "$work/device/kep-enu.txt"
(cd "$work/device" && timeout 60 "$wine_run" "$exe" > "$work/device.out" < /dev/null; echo $? > "$work/device.status")
[ "$(cat "$work/device.status")" = 2 ] || fail "device: exit status $(cat "$work/device.status"), expected 2"
grep -q 'Path/File access error (error 75) opening kep-enu.txt: kep-enu.txt is not a regular file' "$work/device.out" ||
  { fail "device: no report:"; sed 's/^/    /' "$work/device.out"; }
[ -e "$work/device/DIRLIST" ] || fail "device: DIRLIST was deleted"

mkdir "$work/changed"
printf 'S_MAIN.BMP\r\n' > "$work/changed/DIRLIST"
yes '??? Press any key' | head -n 20000 | sed 's/$/\r/' > "$work/changed/kep-enu.txt"
(cd "$work/changed" && LD_PRELOAD="$inject" KEP_INJECT_SLOW_MS=100 KEP_INJECT_SLOW_NAME=kep-enu.txt \
  "$wine_run" "$exe" > "$work/changed.out" < /dev/null; echo $? > "$work/changed.status") &
for _ in $(seq 1 500); do [ -e "$work/changed/KEP-ENU.LST" ] && break; sleep 0.01; done
sleep 0.5
printf 'more\r\n' >> "$work/changed/kep-enu.txt"
wait
[ "$(cat "$work/changed.status")" = 2 ] || fail "changed: exit status $(cat "$work/changed.status"), expected 2"
grep -q 'kep-enu.txt changed during the run; run the check again' "$work/changed.out" ||
  { fail "changed: no report:"; tail -n 3 "$work/changed.out" | sed 's/^/    /'; }

finish "fault checks under Wine"
