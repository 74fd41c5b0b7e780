#!/usr/bin/env bash
# Hostile input never crashes, hangs or corrupts: each run ends in time with
# the status it should, a complete listing after a complete run, and the
# item limit's report where an item is too long, in bounded memory.
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: hostile_test.sh PATH-TO-KEP-CHECK}")
measure=()
[ -x /usr/bin/time ] && measure=(/usr/bin/time -f %M -o "$work/rss")

# run NAME STATUS: kep-enu.txt and DIRLIST are in NAME already.
run() {
  local name=$1 want=$2 dir=$work/$1
  [ -e "$dir/DIRLIST" ] || printf 'S_MAIN.BMP\r\n' > "$dir/DIRLIST"
  (cd "$dir" && timeout 120 "${measure[@]}" "$bin" > "$work/$name.out" 2>&1 < /dev/null)
  local got=$?
  [ "$got" = "$want" ] || { fail "$name: exit status $got, expected $want"; tail -n 3 "$work/$name.out"; }
  if [ "$want" = 0 ]; then
    tail -c 28 "$dir/KEP-ENU.LST" | grep -q -- '------ End of List ------' ||
      fail "$name: the listing is not complete"
  else
    grep -q 'Illegal function call (error 5) reading kep-enu.txt: the item that starts at line' \
      "$work/$name.out" || fail "$name: no item limit report"
  fi
  if [ -s "$work/rss" ] && [ "$(tail -n 1 "$work/rss")" -gt 200000 ]; then
    fail "$name: peak memory $(tail -n 1 "$work/rss") kB"
  fi
  rm -f "$work/rss"
}
mk() { mkdir -p "$work/$1"; cat > "$work/$1/kep-enu.txt"; }

# Every byte value but Ctrl-Z, over and over, NUL and 0x80-0xFF included.
# (printf writes every byte value, NUL too, so no other tool is needed.)
all_bytes() {
  local i
  for i in $(seq 0 255); do [ "$i" = 26 ] || printf "\\$(printf %03o "$i")"; done
}
all_bytes > "$work/256"
[ "$(stat -c %s "$work/256")" = 255 ] || fail "allbytes: the byte values were not all written"
for _ in $(seq 1 11); do cat "$work/256" "$work/256" > "$work/512"; mv "$work/512" "$work/256"; done
mk allbytes < "$work/256"
run allbytes 0
{ printf 'a,"b\x1a'; head -c 100000 /dev/zero | tr '\0' x; } | mk ctrlz
run ctrlz 0
{ printf '\x1a'; head -c 100000 /dev/zero; } | mk ctrlzfirst
run ctrlzfirst 0
yes 'a line, ended by CR alone ???' | head -n 100000 | tr '\n' '\r' | mk cronly
run cronly 0
# LF-only line ends join lines into one item, which soon is too long.
yes 'a line ended by LF alone' | head -n 100000 | mk lfonly
run lfonly 2
head -c 50000000 /dev/zero | tr '\0' x | mk longline
run longline 2
yes '' | head -n 1000000 | sed 's/$/\r/' | mk emptylines
run emptylines 0
head -c 100000 /dev/zero | tr '\0' , | mk commas
run commas 0
{ printf 'a\r\n"'; head -c 30000 /dev/zero | tr '\0' y; } | mk quotedtoend
run quotedtoend 0
{ printf 'a\r\n"'; head -c 40000 /dev/zero | tr '\0' y; } | mk quotedtoolong
run quotedtoolong 2
printf '@s_main\r\n@s_9999\r\n' | mk bigdirlist
seq 1 1000000 | sed 's/^/S_/; s/$/.BMP\r/' > "$work/bigdirlist/DIRLIST"
run bigdirlist 0
grep -q $'^ 2 : s_9999\r$' "$work/bigdirlist/KEP-ENU.LST" || fail "bigdirlist: s_9999 not found"

finish "hostile input checks"
