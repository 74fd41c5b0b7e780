# What the terminal tests share: the folders they run in, the screens they
# must show, and a wait for a screen.

# make_folder DIR [LINES]: a DIRLIST and a checked text file of five items a
# pass, so that the passes end on four different marks: \ - / |. LINES
# plain lines more keep that, four items to a turn of the mark.
make_folder() {
  mkdir -p "$1"
  printf 'S_MAIN.BMP\r\n' > "$1/DIRLIST"
  printf '@s_main,@s_gone\r\n??? new\r\nsay "hi\r\n$a;b\r\n' > "$1/kep-enu.txt"
  if [ -n "${2-}" ]; then
    yes 'Press any key to continue' | head -n "$2" | sed 's/$/\r/' >> "$1/kep-enu.txt"
  fi
}

# make_fatal_folder DIR: a folder whose run ends with a fatal report, the
# second line of its checked file opening a quote that runs past the limit.
make_fatal_folder() {
  make_folder "$1"
  { printf 'first\r\n"'; head -c 40000 /dev/zero | tr '\0' x; } > "$1/kep-enu.txt"
}

# The screen of such a run on 80 columns, waiting for a key.
fatal_screen() {
  cat <<'T'
Listing the ??? remarks : kep-enu.Lst
Searching : -
Illegal function call (error 5) reading kep-enu.txt: the item that starts at lin
e 2 (byte 8) is longer than 32767 bytes
Hit any key to return to system
T
}

# The screen after a complete run in such a folder.
transcript() {
  cat <<'T'
Listing the ??? remarks : kep-enu.Lst
Searching : \
Searching succesfull and Stopped.

Listing the BMP files to : kep-enu.Lst
Searching : -

Checking for unregular Quote's.
Searching : /
Total Errors Found:  1
Searching sucessfull and stopped.

Checking for the Menu's.
Searching : |
Total Errors Found:  1

Searching stopped.

End of Program.
T
}

# wait_screen NAME TEXT: until a row of NAME's screen holds TEXT, for ten
# seconds at most (capture is the test's own).
wait_screen() {
  for _ in $(seq 1 500); do
    capture "$1"
    grep -qF -- "$2" "$work/$1.screen" && return 0
    sleep 0.02
  done
  fail "$1: never showed '$2'"
  return 1
}

# turned MARKS: true when the marks seen hold at least two different ones.
turned() { [ "$(printf '%s' "$1" | fold -w1 | sort -u | wc -l)" -ge 2 ]; }
