#!/usr/bin/env bash
# Many runs sharing one output: xargs -P 8 running kep-check --diagnostics
# --write-dirlist over 50 folders, into one file (standard error too) and
# through a pipe, ten times each. Every line that comes out is a whole line
# of one run: the lines are those of the 50 runs alone, each as often.
#   shared_output_test.sh PATH-TO-KEP-CHECK
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: shared_output_test.sh PATH-TO-KEP-CHECK}")
command -v xargs > /dev/null || skip "no xargs"

# Folders whose runs write more than a pipe takes whole (4,096 bytes) in
# findings of many lengths, and a warning on standard error (no bitmaps).
for i in $(seq 1 50); do
  dir=$work/folders/f$i
  mkdir -p "$dir"
  for n in $(seq 1 $((60 + i))); do
    printf 'Line %d of folder %d ??? %s\r\n$menu;%d\r\n' "$n" "$i" "$(head -c $((n * 7 % 90)) /dev/zero | tr '\0' y)" "$n"
  done > "$dir/kep-enu.txt"
done
# The lines of each run alone, sorted, and of all of them.
(cd "$work/folders" && for dir in f*; do
  "$bin" --diagnostics --write-dirlist -C "$dir" 2>&1
done) | sort > "$work/alone"
[ "$(wc -c < "$work/alone")" -gt 100000 ] || fail "the runs wrote too little to tell"
for round in $(seq 1 10); do
  (cd "$work/folders" && ls | xargs -P 8 -I{} "$bin" --diagnostics --write-dirlist -C {} > "$work/file" 2>&1)
  sort "$work/file" | cmp -s - "$work/alone" || { fail "round $round, into one file: lines broken"; break; }
  (cd "$work/folders" && ls | xargs -P 8 -I{} "$bin" --diagnostics --write-dirlist -C {} 2>&1 | cat > "$work/pipe")
  sort "$work/pipe" | cmp -s - "$work/alone" || { fail "round $round, through a pipe: lines broken"; break; }
done

finish "shared output checks"
