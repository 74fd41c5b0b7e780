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
for f in bin/kep-check bin/chk-kep share/man/man1/kep-check.1.gz share/man/man1/chk-kep.1.gz \
  share/doc/kep-check/copyright share/doc/kep-check/changelog.gz; do
  [ -e "$work/prefix/$f" ] || fail "install: no $f"
done
[ -x "$work/prefix/bin/chk-kep" ] || fail "install: chk-kep not executable"
"$work/prefix/bin/kep-check" --version | grep -q '^kep-check [0-9]' || fail "installed kep-check --version"

# The man pages render without warnings, and the quote pass's two forms can
# be read.
if command -v man >/dev/null 2>&1; then
  for page in kep-check chk-kep; do
    warnings=$(MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page man page warnings: $warnings"
    MANWIDTH=80 man -l "$work/prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q 'EXIT STATUS' ||
      fail "$page man page does not render"
  done
  page=$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/kep-check.1.gz" 2>/dev/null | col -b)
  grep -q '^[[:space:]]*Line  4 = say "hi$' <<<"$page" || fail "man page: the ' = ' form does not read"
  grep -q '^[[:space:]]*Line  9 : three "a" b"$' <<<"$page" || fail "man page: the ' : ' form does not read"
  grep -q 'KEP_CHECK' <<<"$page" || fail "man page: KEP_CHECK not described"
fi

# chk-kep is kep-check --write-dirlist with its arguments.
sample "$work/run"
printf '#!/bin/sh\necho "$@" > args.seen\nexit 3\n' > "$work/seen.sh"
chmod +x "$work/seen.sh"
( cd "$work/run" && KEP_CHECK="$work/seen.sh" "$work/prefix/bin/chk-kep" --diagnostics > /dev/null )
status=$?
[ "$status" = 3 ] || fail "chk-kep passed on status $status, not 3"
[ "$(cat "$work/run/args.seen")" = "--write-dirlist --diagnostics" ] ||
  fail "chk-kep ran kep-check with: $(cat "$work/run/args.seen")"
# Passed on as they stand, not as file name patterns.
touch "$work/run/--format=sx"
( cd "$work/run" && KEP_CHECK="$work/seen.sh" "$work/prefix/bin/chk-kep" -C . --format='s*' --column-unit=byte --quiet > /dev/null )
[ "$(cat "$work/run/args.seen")" = "-C . --write-dirlist --format=s* --column-unit=byte --quiet" ] ||
  fail "chk-kep passed on: $(cat "$work/run/args.seen")"
rm -f "$work/run/args.seen" "$work/run/--format=sx"
[ "$(KEP_CHECK="$work/prefix/bin/kep-check" "$work/prefix/bin/chk-kep" --version)" = "$("$work/prefix/bin/kep-check" --version)" ] ||
  fail "chk-kep --version is not kep-check's"
# DIRLIST from the bitmaps only (no folder, no look-alike), in CR LF, as a
# run that stops on a fatal report leaves it.
cp -r "$work/run" "$work/kept"
{ printf 'first\r\n"'; head -c 40000 /dev/zero | tr '\0' x; } > "$work/kept/kep-enu.txt"
( cd "$work/kept" && "$work/prefix/bin/chk-kep" > /dev/null 2>&1 )
[ $? = 2 ] || fail "chk-kep with an overlong item: not exit status 2"
printf 'S_MAIN.BMP\r\nS_Print.Bmp\r\ns_help.bmp\r\n' | cmp -s - "$work/kept/DIRLIST" ||
  { fail "chk-kep wrote another DIRLIST:"; od -c "$work/kept/DIRLIST" | head; }
( cd "$work/run" && "$work/prefix/bin/chk-kep" > "$work/run.out" )
status=$?
[ "$status" = 0 ] || fail "chk-kep run: exit status $status"
[ -e "$work/run/DIRLIST" ] && fail "chk-kep run: DIRLIST left"
grep -q '^ 4 : s_gone <-- File not Found $' <(tr -d '\r' < "$work/run/KEP-ENU.LST") ||
  fail "chk-kep run: listing lacks the missing bitmap"
grep -q '^ 1 : s_main$' <(tr -d '\r' < "$work/run/KEP-ENU.LST") || fail "chk-kep run: s_main not found"
# No bitmaps: a DIRLIST of one empty line, a word on stderr after the run,
# which reports every screen missing.
mkdir "$work/nobmp"
printf '@s_main\r\n' > "$work/nobmp/kep-enu.txt"
( cd "$work/nobmp" && "$work/prefix/bin/chk-kep" > /dev/null 2> "$work/nobmp.err" )
[ $? = 0 ] || fail "chk-kep without bitmaps: the run did not complete"
[ "$(cat "$work/nobmp.err")" = "kep-check: no .bmp files in this folder; every screen will be reported missing" ] ||
  fail "chk-kep without bitmaps said: $(cat "$work/nobmp.err")"
grep -q '^ 1 : s_main <-- File not Found $' <(tr -d '\r' < "$work/nobmp/KEP-ENU.LST") ||
  fail "chk-kep without bitmaps: s_main not reported missing"

# No kep-enu.txt: said, exit status 1, nothing written.
mkdir "$work/notxt"
: > "$work/notxt/S_MAIN.BMP"
( cd "$work/notxt" && "$work/prefix/bin/chk-kep" > "$work/notxt.out" 2> "$work/notxt.err" )
[ $? = 1 ] || fail "chk-kep without kep-enu.txt: not exit status 1"
[ "$(cat "$work/notxt.err")" = "chk-kep: no kep-enu.txt in $work/notxt; nothing to check" ] ||
  fail "chk-kep without kep-enu.txt said: $(cat "$work/notxt.err")"
[ "$(ls -A "$work/notxt")" = S_MAIN.BMP ] || fail "chk-kep without kep-enu.txt wrote: $(ls -A "$work/notxt")"
[ -s "$work/notxt.out" ] && fail "chk-kep without kep-enu.txt wrote to stdout"
# Its kep-enu.txt may be in any letter case.
printf '@s_main\r\n' > "$work/notxt/KEP-ENU.TXT"
( cd "$work/notxt" && "$work/prefix/bin/chk-kep" > /dev/null 2>&1 )
[ $? = 0 ] || fail "chk-kep with KEP-ENU.TXT: the run did not complete"

# --diagnostics is passed on.
mkdir "$work/diag"
: > "$work/diag/S_MAIN.BMP"
printf '@s_main\r\nsay "hi\r\n' > "$work/diag/kep-enu.txt"
( cd "$work/diag" && "$work/prefix/bin/chk-kep" --diagnostics > "$work/diag.out" 2> "$work/diag.err" )
[ $? = 1 ] || fail "chk-kep --diagnostics: not exit status 1 for a run with findings"
[ "$(cat "$work/diag.out")" = 'kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' ] ||
  fail "chk-kep --diagnostics wrote: $(cat "$work/diag.out")"
( cd "$work/diag" && "$work/prefix/bin/chk-kep" --diagnostics x > /dev/null 2>&1 )
[ $? = 2 ] || fail "chk-kep --diagnostics x: not exit status 2"
# -C DIR is passed on, and the file named from where the user stands.
( cd "$work" && "$work/prefix/bin/chk-kep" -C diag --diagnostics > "$work/c.out" 2>&1 )
[ $? = 1 ] || fail "chk-kep -C diag --diagnostics: not exit status 1"
[ "$(cat "$work/c.out")" = 'diag/kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' ] ||
  fail "chk-kep -C diag --diagnostics wrote: $(cat "$work/c.out")"

# The folder: -C DIR, -CDIR, --directory=DIR, --directory DIR, several of
# them combined as git and make do; one that is not there or cannot be read
# is said to be so; without a kep-enu.txt --diagnostics ends with 2.
mkdir -p "$work/nest/a/b"
cp "$work/diag/kep-enu.txt" "$work/diag/S_MAIN.BMP" "$work/nest/a/b/"
for given in "-C a -C b" "-Ca -Cb" "--directory=a --directory b" "-C $work/nowhere -C $work/nest/a -C b"; do
  ( cd "$work/nest" && "$work/prefix/bin/chk-kep" $given --diagnostics > "$work/nest.out" 2>&1 )
  [ $? = 1 ] || fail "chk-kep $given: not exit status 1: $(cat "$work/nest.out")"
  grep -q 'b/kep-enu.txt:2:1: warning: quotes' "$work/nest.out" || fail "chk-kep $given wrote: $(cat "$work/nest.out")"
done
( cd "$work/nest" && "$work/prefix/bin/chk-kep" -C nowhere > /dev/null 2> "$work/nest.err" )
[ $? = 2 ] || fail "chk-kep -C nowhere: not exit status 2"
[ "$(cat "$work/nest.err")" = "chk-kep: nowhere: no such folder" ] || fail "chk-kep -C nowhere said: $(cat "$work/nest.err")"
( cd "$work/nest" && "$work/prefix/bin/chk-kep" -C a --diagnostics > /dev/null 2> "$work/nest.err" )
[ $? = 2 ] || fail "chk-kep -C a --diagnostics without kep-enu.txt: not exit status 2"
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  chmod 711 "$work" "$work/nest"
  mkdir "$work/nest/closed" && chmod 300 "$work/nest/closed"
  ( cd "$work/nest" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "$work/prefix/bin/chk-kep" -C closed > /dev/null 2> "$work/nest.err" )
  [ $? = 2 ] || fail "chk-kep in a folder it cannot read: not exit status 2"
  [ "$(cat "$work/nest.err")" = "chk-kep: closed: the folder cannot be read" ] ||
    fail "chk-kep in a folder it cannot read said: $(cat "$work/nest.err")"
fi
# Its help names what is wrong, and fits 80 columns.
"$work/prefix/bin/chk-kep" --help extra > /dev/null 2> "$work/help.err"
[ $? = 2 ] || fail "chk-kep --help extra: not exit status 2"
grep -q "unexpected argument 'extra'" "$work/help.err" || fail "chk-kep --help extra said: $(cat "$work/help.err")"
for command in chk-kep kep-check; do
  "$work/prefix/bin/$command" --help | awk -v c="$command" 'length($0) > 80 { print c ": a help line of " length($0) " columns: " $0; bad = 1 } END { exit bad }' ||
    fail "$command --help is wider than 80 columns"
done

# Help that cannot be written is a failure.
if [ -w /dev/full ]; then
  "$work/prefix/bin/chk-kep" --help > /dev/full 2>/dev/null && fail "chk-kep --help > /dev/full: exit status 0"
  "$work/prefix/bin/kep-check" --help > /dev/full 2>/dev/null && fail "kep-check --help > /dev/full: exit status 0"
fi

# The demo and the install need no GoogleTest.
source_dir=$(realpath "$(dirname "$0")/..")
if cmake -S "$source_dir" -B "$work/nogtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/nogtest.log" 2>&1 &&
  cmake --build "$work/nogtest" -j 8 >> "$work/nogtest.log" 2>&1 &&
  cmake --build "$work/nogtest" --target demo >> "$work/nogtest.log" 2>&1 &&
  cmake --install "$work/nogtest" --prefix "$work/nogtest-prefix" >> "$work/nogtest.log" 2>&1; then
  grep -q -- '------ End of List ------' "$work/nogtest.log" || fail "demo without GoogleTest showed no listing"
else
  fail "demo or install without GoogleTest:"; tail -n 15 "$work/nogtest.log" | sed 's/^/    /'
fi

# The Debian package.
if command -v dpkg-deb >/dev/null 2>&1; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1) ||
    { fail "cpack"; tail -20 "$work/cpack.log"; }
  deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/kep-check ./usr/bin/chk-kep ./usr/share/man/man1/kep-check.1.gz \
      ./usr/share/man/man1/chk-kep.1.gz ./usr/share/doc/kep-check/copyright \
      ./usr/share/doc/kep-check/changelog.gz; do
      grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
    done
    # No error and no warning from lintian, where it is installed.
    if command -v lintian >/dev/null 2>&1; then
      lintian --fail-on error,warning "$deb" > "$work/lintian.out" 2>&1 ||
        { fail "lintian:"; sed 's/^/    /' "$work/lintian.out"; }
      grep -E '^[EW]: ' "$work/lintian.out" && fail "lintian has errors or warnings"
    else
      echo "lintian not installed: the package's lint not checked"
    fi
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
