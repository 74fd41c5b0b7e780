#!/usr/bin/env bash
# Faults from outside the process: a full disk, files that may not be read
# or written, folders where files should be, DIRLIST removed during the run.
# Each check asserts the exit status, the report's wording, what the listing
# keeps and that DIRLIST is kept. Runs as root in CI, where permission bits
# stop nothing, so those checks run as a plain user through setpriv.
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: faults_test.sh PATH-TO-KEP-CHECK}")
chmod 755 "$work"
at_exit 'chmod -R u+rwx "$work" 2>/dev/null'
banner=--------------------------------------------------

folder() {  # a folder with a small checked text file and DIRLIST
  mkdir -p "$work/$1"
  chmod 755 "$work/$1"
  printf '??? first\r\n@s_main\r\n' > "$work/$1/kep-enu.txt"
  printf 'S_MAIN.BMP\r\n' > "$work/$1/DIRLIST"
}
# go NAME [setpriv args...]: runs kep-check in NAME with stdout to NAME.out
go() {
  local name=$1; shift
  (cd "$work/$name" && "$@" "$bin" > "$work/$name.out" 2> "$work/$name.err" < /dev/null)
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

# The disk fills while the listing is written.
folder full
ln -s /dev/full "$work/full/KEP-ENU.LST"
go full
check full 2 "Disk full (error 61) writing KEP-ENU.LST"
grep -q 'Searching succesfull' "$work/full.out" && fail "full: the remark pass claimed success"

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

# DIRLIST removed by someone else during the run: the message at the delete
# step, a complete listing, exit status 1.
folder vanish
yes 'Press any key to continue, or the printer is not ready' | head -c 40000000 > "$work/vanish/kep-enu.txt"
(cd "$work/vanish" && "$bin" > "$work/vanish.out" < /dev/null; echo $? > "$work/vanish.status") &
for _ in $(seq 1 500); do [ -e "$work/vanish/KEP-ENU.LST" ] && break; sleep 0.01; done
rm -f "$work/vanish/DIRLIST"
wait
[ "$(cat "$work/vanish.status")" = 1 ] || fail "vanish: exit status $(cat "$work/vanish.status"), expected 1"
tr -d '\r' < "$work/vanish.out" | tail -n 2 | diff - <(printf 'No Errors Found !\nDIRLIST is EMPTY. Please RUN CHK-KEP.BAT\n') > /dev/null ||
  { fail "vanish: the run did not end with the message:"; tail -n 3 "$work/vanish.out" | sed 's/^/    /'; }
tail -c 28 "$work/vanish/KEP-ENU.LST" | grep -q -- '------ End of List ------' || fail "vanish: the listing is not complete"

finish "fault checks"
