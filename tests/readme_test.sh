#!/usr/bin/env bash
# The README's examples are what the program does: in a copy of the sample
# folder, the screen (the redirected transcript with each run of marks shown
# as its last, as the terminal leaves it), the plain run's warnings, the
# lines of the listing shown, and the --diagnostics lines; and each warning
# of its table is one that a case folder's run gives.
#   readme_test.sh PATH-TO-KEP-CHECK README SAMPLE-DIR CASES-DIR
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: readme_test.sh PATH-TO-KEP-CHECK README SAMPLE-DIR}")
readme=$(realpath "${2:?usage: readme_test.sh PATH-TO-KEP-CHECK README SAMPLE-DIR}")
sample=$(realpath "${3:?usage: readme_test.sh PATH-TO-KEP-CHECK README SAMPLE-DIR CASES-DIR}")
cases=$(realpath "${4:?usage: readme_test.sh PATH-TO-KEP-CHECK README SAMPLE-DIR CASES-DIR}")

# block_after PHRASE: the first fenced block after the line holding PHRASE.
block_after() {
  awk -v phrase="$1" 'index($0, phrase) { seen = 1; next }
    seen && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
# same WHAT EXPECTED-FILE ACTUAL-FILE
same() {
  diff -u "$2" "$3" > "$work/diff" || { fail "$1: not as the README shows it:"; cat "$work/diff"; }
}

cp -r "$sample" "$work/run"
(cd "$work/run" && "$bin" --write-dirlist > "$work/transcript" 2> "$work/warnings")
tr -d '\r' < "$work/transcript" |
  awk '/^Searching : .$/ { shown = $0; held = 1; next }
       held && /^[-\\|\/]$/ { shown = "Searching : " $0; next }
       held { print shown; held = 0 }
       { print }' | sed 's/ *$//' > "$work/screen"
block_after 'This is the screen after `chk-kep`' > "$work/readme.screen"
same "the screen" "$work/readme.screen" "$work/screen"

block_after 'For the sample folder, whose' > "$work/readme.warnings"
same "the warnings" "$work/readme.warnings" "$work/warnings"

# The listing's lines shown are there in that order (the README drops the
# blank some of them end in).
tr -d '\r' < "$work/run/KEP-ENU.LST" | sed 's/ *$//' > "$work/listing"
block_after 'Part of the listing' > "$work/readme.listing"
python3 - "$work/readme.listing" "$work/listing" <<'PY' || fail "the listing's lines shown are not in KEP-ENU.LST in that order"
import sys
shown = open(sys.argv[1]).read().splitlines()
lines = open(sys.argv[2]).read().splitlines()
at = 0
for line in shown:
    while at < len(lines) and lines[at] != line:
        at += 1
    if at == len(lines):
        print("not found in its place:", repr(line))
        sys.exit(1)
    at += 1
PY

cp -r "$sample" "$work/diag"
(cd "$work/diag" && "$bin" --write-dirlist --diagnostics > "$work/diagnostics" 2> /dev/null)
block_after 'error, and nothing is cleared or drawn. For the sample folder' > "$work/readme.diagnostics"
[ -s "$work/readme.diagnostics" ] || fail "the README's --diagnostics lines were not found"
same "the --diagnostics lines" "$work/readme.diagnostics" "$work/diagnostics"
# The table's warnings: the first of each row, as the case folders' runs
# give it (the other file's warning is the driver tests').
grep '^| .* | `kep-enu.txt: ' "$readme" | sed 's/^[^`]*`\([^`]*\)`.*/kep-check: warning: \1/' > "$work/table"
[ -s "$work/table" ] || fail "the README's table of warnings was not found"
while IFS= read -r warning; do
  cat "$cases"/*/expected-stderr "$cases"/*/expected-plain-stderr 2> /dev/null | grep -qxF -- "$warning" ||
    fail "no case folder gives the README's warning: $warning"
done < "$work/table"
finish "README examples"
