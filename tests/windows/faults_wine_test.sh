#!/usr/bin/env bash
# kep-check.exe's own guards under Wine: a second run in a folder is refused
# while the first goes on, and a listing that is a link to the checked text
# file is refused before a byte of it changes.
. "$(dirname "$0")/../lib.sh"
exe=$(realpath "${1:?usage: faults_wine_test.sh PATH-TO-KEP-CHECK.EXE WINE-RUN}")
wine_run=$(realpath "${2:?usage: faults_wine_test.sh PATH-TO-KEP-CHECK.EXE WINE-RUN}")

mkdir "$work/twice"
printf 'S_MAIN.BMP\r\n' > "$work/twice/DIRLIST"
yes 'Press any key to continue' | head -n 4000000 | sed 's/$/\r/' > "$work/twice/kep-enu.txt"
(cd "$work/twice" && "$wine_run" "$exe" > "$work/first.out" < /dev/null; echo $? > "$work/first.status") &
for _ in $(seq 1 500); do [ -e "$work/twice/KEP-ENU.LST" ] && break; sleep 0.01; done
(cd "$work/twice" && "$wine_run" "$exe" > "$work/second.out" < /dev/null; echo $? > "$work/second.status")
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

finish "fault checks under Wine"
