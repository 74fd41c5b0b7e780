#!/bin/sh
# Writes the fuzzers' seed corpora into DIR/reader and DIR/run: the inputs
# in tests/fuzz/seeds/reader and tests/fuzz/seeds/run, and the checked files and DIRLISTs of the case
# folders and of the sample folder (for fuzz_run framed as it reads them:
# two bytes for the length of DIRLIST, DIRLIST, then the checked file).
#   tests/fuzz/seeds.sh DIR
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: seeds.sh DIR}
mkdir -p "$out/reader" "$out/run"
cp "$root"/tests/fuzz/seeds/reader/* "$out/reader/"
# Whole runs as they are framed, DIRLIST's length first.
cp "$root"/tests/fuzz/seeds/run/* "$out/run/"
n=0
for dir in "$root"/tests/cases/*/ "$root"/examples/sample/; do
  n=$((n + 1))
  txt=$(find "$dir" -maxdepth 1 -iname 'kep-enu.txt' | head -n 1)
  lst=$(find "$dir" -maxdepth 1 -iname 'dirlist' | head -n 1)
  [ -n "$txt" ] && cp "$txt" "$out/reader/case$n"
  [ -n "$lst" ] && cp "$lst" "$out/reader/dirlist$n"
  size=0
  [ -n "$lst" ] && size=$(wc -c < "$lst")
  {
    printf "\\$(printf %03o $((size % 256)))\\$(printf %03o $((size / 256 % 256)))"
    [ -n "$lst" ] && cat "$lst"
    [ -n "$txt" ] && cat "$txt"
  } > "$out/run/case$n"
done
for seed in "$out"/reader/*; do
  # Each reader seed as a whole run too, with DIRLIST "S_MAIN.BMP".
  { printf '\014\000S_MAIN.BMP\r\n'; cat "$seed"; } > "$out/run/$(basename "$seed")"
done
