#!/usr/bin/env bash
# CHK-KEP.BAT run by Wine's cmd: DIRLIST from the folder's bitmaps (only
# names whose extension really is .bmp, no folders), then a run of the
# kep-check.exe beside it, whose exit status it passes on; no bitmaps, no
# kep-enu.txt and a failing run as chk-kep on Linux has them.
. "$(dirname "$0")/../lib.sh"
dir=$(realpath "${1:?usage: chk_kep_test.sh DIR-OF-KEP-CHECK.EXE WINE-RUN}")
wine_run=${2:?usage: chk_kep_test.sh DIR-OF-KEP-CHECK.EXE WINE-RUN}
[ -f "$dir/CHK-KEP.BAT" ] || { fail "no CHK-KEP.BAT beside kep-check.exe in $dir"; finish "CHK-KEP.BAT checks"; }
# The Windows name of the batch file. winepath was once seen to print nothing
# while the tests beside it started Wine in the same prefix: asked again.
bat=
for _ in 1 2 3 4 5; do
  bat=$("$wine_run" winepath -w "$dir/CHK-KEP.BAT" | tr -d '\r')
  [ -n "$bat" ] && break
  sleep 1
done
[ -n "$bat" ] || { fail "winepath gave no Windows name for $dir/CHK-KEP.BAT"; finish "CHK-KEP.BAT checks"; }

# chk NAME: CHK-KEP.BAT in folder NAME; status, stdout and stderr kept.
chk() {
  (cd "$work/$1" && "$wine_run" cmd /c "$bat" > "$work/$1.out" 2> "$work/$1.err" < /dev/null)
  echo $? > "$work/$1.status"
}
status_is() {
  [ "$(cat "$work/$1.status")" = "$2" ] || fail "$1: exit status $(cat "$work/$1.status"), expected $2"
}
listing_has() {
  grep -qxF -- "$2" <(tr -d '\r' < "$work/$1/KEP-ENU.LST" 2>/dev/null) || fail "$1: no listing line '$2'"
}

# Bitmaps in several letter cases, a name that only looks like one, a folder
# named like one, and other files.
mkdir -p "$work/bmps/s_pics.bmp"
: > "$work/bmps/S_MAIN.BMP"; : > "$work/bmps/s_help.bmp"; : > "$work/bmps/S_Print.Bmp"
: > "$work/bmps/s_x.bmpx"; : > "$work/bmps/notes.txt"
printf '@s_main\r\n@;s_help;s_print;s_gone;s_x;s_pics;\r\n' > "$work/bmps/kep-enu.txt"
chk bmps
status_is bmps 0
[ -e "$work/bmps/DIRLIST" ] && fail "bmps: DIRLIST left"
listing_has bmps " 1 : s_main"
listing_has bmps " 2 : s_help"
listing_has bmps " 3 : s_print"
listing_has bmps " 4 : s_gone <-- File not Found "
listing_has bmps " 5 : s_x <-- File not Found "
listing_has bmps " 6 : s_pics <-- File not Found "
grep -q 'End of Program' "$work/bmps.out" || fail "bmps: the run did not end"

# No bitmaps: a DIRLIST of one empty line, said on stderr; every screen missing.
mkdir "$work/nobmp"
printf '@s_main\r\n' > "$work/nobmp/kep-enu.txt"
chk nobmp
status_is nobmp 0
[ "$(tr -d '\r' < "$work/nobmp.err")" = "kep-check: no .bmp files in this folder; every screen will be reported missing" ] ||
  fail "nobmp: stderr was: $(cat "$work/nobmp.err")"
listing_has nobmp " 1 : s_main <-- File not Found "

# No kep-enu.txt: said, exit status 1, nothing written.
mkdir "$work/notxt"
: > "$work/notxt/S_MAIN.BMP"
chk notxt
status_is notxt 1
# The folder it looked in is named, as cmd spells it.
notxt_dir=$("$wine_run" winepath -w "$work/notxt" | tr -d '\r')
[ "$(tr -d '\r' < "$work/notxt.err")" = "chk-kep: no kep-enu.txt in $notxt_dir; nothing to check" ] ||
  fail "notxt: stderr was: $(cat "$work/notxt.err")"
[ "$(ls -A "$work/notxt")" = S_MAIN.BMP ] || fail "notxt: the folder holds $(ls -A "$work/notxt")"

# --diagnostics is passed on.
mkdir "$work/diag"
: > "$work/diag/S_MAIN.BMP"
printf '@s_main\r\nsay "hi\r\n' > "$work/diag/kep-enu.txt"
(cd "$work/diag" && "$wine_run" cmd /c "$bat" --diagnostics > "$work/diag.out" 2> "$work/diag.err" < /dev/null)
[ "$(tr -d '\r' < "$work/diag.out")" = 'kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' ] ||
  fail "diag: CHK-KEP --diagnostics wrote: $(cat "$work/diag.out")"

# --format and --column-unit with their values (cmd splits them at the '=',
# so both spellings reach it alike), in any letter case, and --quiet are
# passed on; a value kep-check.exe does not know is refused before anything
# is written, and a linter's run without kep-enu.txt ends with status 2.
for given in "--format=github" "--format github" "--FORMAT=GitHub --column-unit=char"; do
  (cd "$work/diag" && "$wine_run" cmd /c "$bat" $given > "$work/fmt.out" 2> "$work/fmt.err" < /dev/null)
  [ "$(tr -d '\r' < "$work/fmt.out")" = '::warning file=kep-enu.txt,line=2,col=1,endColumn=8,title=quotes::say "hi (1 double quote)' ] ||
    fail "CHK-KEP $given wrote: $(cat "$work/fmt.out" "$work/fmt.err")"
done
(cd "$work/diag" && "$wine_run" cmd /c "$bat" --quiet > "$work/quiet.out" 2> "$work/quiet.err" < /dev/null)
[ "$(tr -d '\r' < "$work/quiet.out")" = "Total Errors Found:  1"$'\n'"No Errors Found !" ] ||
  fail "CHK-KEP --quiet wrote: $(cat "$work/quiet.out" "$work/quiet.err")"
for given in "--format=xml" "--format" "--column-unit=inch"; do
  rm -f "$work/diag/KEP-ENU.LST"
  (cd "$work/diag" && "$wine_run" cmd /c "$bat" "$given" > "$work/bad.out" 2> "$work/bad.err" < /dev/null)
  [ $? = 2 ] || fail "CHK-KEP $given: not exit status 2"
  grep -q '^chk-kep: ' "$work/bad.err" || fail "CHK-KEP $given said: $(cat "$work/bad.err")"
  [ -e "$work/diag/KEP-ENU.LST" ] && fail "CHK-KEP $given wrote a listing"
done
mkdir "$work/lint-notxt"
(cd "$work/lint-notxt" && "$wine_run" cmd /c "$bat" --format=json > /dev/null 2>&1 < /dev/null)
[ $? = 2 ] || fail "CHK-KEP --format=json without kep-enu.txt: not exit status 2"

# An old DIRLIST that is read-only is replaced all the same: the check is
# never made against it.
mkdir "$work/readonly"
: > "$work/readonly/S_MAIN.BMP"
printf '@s_main\r\n' > "$work/readonly/kep-enu.txt"
printf 'OLD.BMP\r\n' > "$work/readonly/DIRLIST"
chmod 444 "$work/readonly/DIRLIST"
chk readonly
status_is readonly 0
listing_has readonly " 1 : s_main"

# The arguments are judged before anything is written; in any letter case,
# as cmd users type them; /? and --version answer.
mkdir "$work/args"
: > "$work/args/S_MAIN.BMP"
printf '@s_main\r\nsay "hi\r\n' > "$work/args/kep-enu.txt"
(cd "$work/args" && "$wine_run" cmd /c "$bat" --bogus > "$work/args.out" 2> "$work/args.err" < /dev/null)
[ $? = 2 ] || fail "args: CHK-KEP --bogus did not end with exit status 2"
[ -e "$work/args/DIRLIST" ] && fail "args: CHK-KEP --bogus wrote DIRLIST"
(cd "$work/args" && "$wine_run" cmd /c "$bat" --DIAGNOSTICS > "$work/args.out" 2> "$work/args.err" < /dev/null)
[ "$(tr -d '\r' < "$work/args.out")" = 'kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' ] ||
  fail "args: CHK-KEP --DIAGNOSTICS wrote: $(cat "$work/args.out" "$work/args.err")"
# -C DIR is passed on: the run works there and names the file from here.
mkdir -p "$work/parent/sub dir"
cp "$work/args/kep-enu.txt" "$work/args/S_MAIN.BMP" "$work/parent/sub dir/"
(cd "$work/parent" && "$wine_run" cmd /c "$bat" -C "sub dir" --diagnostics > "$work/c.out" 2> "$work/c.err" < /dev/null)
[ $? = 1 ] || fail "-C: CHK-KEP -C \"sub dir\" --diagnostics did not end with exit status 1"
[ "$(tr -d '\r' < "$work/c.out")" = 'sub dir/kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' ] ||
  fail "-C: CHK-KEP -C wrote: $(cat "$work/c.out" "$work/c.err")"
[ -e "$work/parent/sub dir/KEP-ENU.LST" ] || fail "-C: no listing in the folder"
for help in "cmd /c $bat /?" "$dir/kep-check.exe /?"; do
  (cd "$work/args" && "$wine_run" $help > "$work/help.out" 2>&1 < /dev/null) || fail "'$help' failed"
  grep -q '^Usage: ' "$work/help.out" || fail "'$help' gave no help: $(head -3 "$work/help.out")"
done
(cd "$work/args" && "$wine_run" cmd /c "$bat" --version > "$work/version.out" 2>&1 < /dev/null)
grep -q '^kep-check [0-9]' "$work/version.out" || fail "CHK-KEP --version said: $(cat "$work/version.out")"

# Folder names as Explorer and users make them: blanks, ( ), &, ^, !, a
# trailing backslash; relative and absolute. Each command line is run as it
# is typed at cmd's prompt, from a batch file of one line. (A '%' is not
# tried: Wine's cmd expands the text of an argument again, where Windows'
# does not.)
typed() {  # typed NAME LINE: LINE run as typed in folder parent; status, stdout and stderr kept
  printf '@%s\r\n' "$2" > "$work/parent/typed.bat"
  (cd "$work/parent" && "$wine_run" cmd /c typed.bat > "$work/$1.out" 2> "$work/$1.err" < /dev/null)
  echo $? > "$work/$1.status"
}
parent_dir=$("$wine_run" winepath -w "$work/parent" | tr -d '\r')
n=0
for name in "New folder (2)" "R&D" "a^b" "wow!" "two  blanks"; do
  n=$((n + 1))
  mkdir -p "$work/parent/$name"
  cp "$work/args/kep-enu.txt" "$work/args/S_MAIN.BMP" "$work/parent/$name/"
  for given in "$name" "$name\\" "$parent_dir\\$name"; do
    typed "odd$n" "\"$bat\" -C \"$given\" --diagnostics"
    status_is "odd$n" 1
    grep -qF "kep-enu.txt:2:1: warning: quotes: say \"hi (1 double quote)" "$work/odd$n.out" ||
      fail "-C \"$given\": $(cat "$work/odd$n.out" "$work/odd$n.err")"
    [ -e "$work/parent/$name/KEP-ENU.LST" ] || fail "-C \"$given\": no listing in the folder"
    rm -f "$work/parent/$name/KEP-ENU.LST"
  done
done
# Several folders combine, and --directory is -C.
mkdir -p "$work/parent/x y/z (1)"
cp "$work/args/kep-enu.txt" "$work/args/S_MAIN.BMP" "$work/parent/x y/z (1)/"
typed combined "\"$bat\" -C \"x y\" --directory \"z (1)\" --diagnostics"
status_is combined 1
grep -qF 'x y\z (1)/kep-enu.txt:2:1: warning: quotes' "$work/combined.out" ||
  fail "-C \"x y\" --directory \"z (1)\": $(cat "$work/combined.out" "$work/combined.err")"
# A folder without kep-enu.txt is named as it is.
mkdir -p "$work/parent/R&D (empty)"
typed empty "\"$bat\" -C \"R&D (empty)\""
status_is empty 1
[ "$(tr -d '\r' < "$work/empty.err")" = "chk-kep: no kep-enu.txt in $parent_dir\\R&D (empty); nothing to check" ] ||
  fail "R&D (empty): stderr was: $(cat "$work/empty.err")"
[ -e "$work/parent/D.ran" ] && fail "a part of a folder's name ran as a command"

# kep-check's exit status is passed on: 2 after a fatal report.
mkdir "$work/fatal"
: > "$work/fatal/S_MAIN.BMP"
{ printf 'first\r\n"'; head -c 40000 /dev/zero | tr '\0' x; } > "$work/fatal/kep-enu.txt"
chk fatal
status_is fatal 2
[ -e "$work/fatal/DIRLIST" ] || fail "fatal: DIRLIST was deleted"

finish "CHK-KEP.BAT checks"
