#!/usr/bin/env bash
# The user's way in: cmake --install puts kep-check, chk-kep and the man page
# in the usual places; the Debian package holds the same and its kep-check
# runs from an extracted tree; chk-kep writes DIRLIST from the bitmaps and
# passes on kep-check's exit status.
. "$(dirname "$0")/lib.sh"
build=$(realpath "${1:?usage: install_test.sh BUILD-DIR}")

# A folder of bitmaps in several letter cases, other files and a folder
# named like a bitmap.
sample() {
  mkdir -p "$1/pics.bmp"
  : > "$1/S_MAIN.BMP"; : > "$1/s_help.bmp"; : > "$1/S_Print.Bmp"; : > "$1/notes.txt"
  printf '@s_main\r\n@;s_help;s_print;s_gone;\r\n' > "$1/kep-enu.txt"
}

# Install.
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || {
  fail "cmake --install"; cat "$work/install.log"; }
for f in bin/kep-check bin/chk-kep share/man/man1/kep-check.1; do
  [ -e "$work/prefix/$f" ] || fail "install: no $f"
done
[ -x "$work/prefix/bin/chk-kep" ] || fail "install: chk-kep not executable"
"$work/prefix/bin/kep-check" --version | grep -q '^kep-check [0-9]' || fail "installed kep-check --version"

# The man page renders without warnings.
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/kep-check.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  MANWIDTH=80 man -l "$work/prefix/share/man/man1/kep-check.1" 2>/dev/null | grep -q 'EXIT STATUS' ||
    fail "man page does not render"
fi

# chk-kep with the installed kep-check: DIRLIST from the bitmaps only, with
# CR LF line ends, then a complete run.
sample "$work/run"
printf '#!/bin/sh\ncp DIRLIST DIRLIST.seen\nexit 3\n' > "$work/seen.sh"
chmod +x "$work/seen.sh"
( cd "$work/run" && KEP_CHECK="$work/seen.sh" "$work/prefix/bin/chk-kep" > /dev/null )
status=$?
[ "$status" = 3 ] || fail "chk-kep passed on status $status, not 3"
printf 'S_MAIN.BMP\r\nS_Print.Bmp\r\ns_help.bmp\r\n' | cmp -s - <(LC_ALL=C sort "$work/run/DIRLIST.seen") ||
  { fail "chk-kep wrote another DIRLIST:"; od -c "$work/run/DIRLIST.seen" | head; }
rm -f "$work/run/DIRLIST.seen"
( cd "$work/run" && "$work/prefix/bin/chk-kep" > "$work/run.out" )
status=$?
[ "$status" = 0 ] || fail "chk-kep run: exit status $status"
[ -e "$work/run/DIRLIST" ] && fail "chk-kep run: DIRLIST left"
grep -q '^ 4 : s_gone <-- File not Found $' <(tr -d '\r' < "$work/run/KEP-ENU.LST") ||
  fail "chk-kep run: listing lacks the missing bitmap"
grep -q '^ 1 : s_main$' <(tr -d '\r' < "$work/run/KEP-ENU.LST") || fail "chk-kep run: s_main not found"
mkdir "$work/nobmp"
( cd "$work/nobmp" && "$work/prefix/bin/chk-kep" > "$work/nobmp.out" )
[ $? = 1 ] || fail "chk-kep without bitmaps: not exit status 1"

# The Debian package.
if command -v dpkg-deb >/dev/null 2>&1; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1) ||
    { fail "cpack"; tail -20 "$work/cpack.log"; }
  deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/kep-check ./usr/bin/chk-kep ./usr/share/man/man1/kep-check.1; do
      grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
    done
    dpkg-deb -x "$deb" "$work/root"
    sample "$work/pkgrun"
    ( cd "$work/pkgrun" && "$work/root/usr/bin/chk-kep" > /dev/null )
    [ $? = 0 ] || fail "packaged chk-kep run failed"
    [ -e "$work/pkgrun/KEP-ENU.LST" ] || fail "packaged run wrote no listing"
  else
    fail "cpack made no .deb"
  fi
else
  echo "dpkg-deb not installed: package not checked"
fi

finish "install checks"
