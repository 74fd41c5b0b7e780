#!/usr/bin/env bash
# kep-check --diagnostics as editors and CI logs read it: every line of the
# findings and of a placed failure matches the gcc problem matcher that VS
# Code and CI logs use; Vim's :make with the documented makeprg fills the
# quickfix list with the right lines and columns, and does so again on a
# second :make (DIRLIST is written anew each time). Vim's part is skipped
# where Vim is not installed.
#   editor_test.sh PATH-TO-KEP-CHECK PATH-TO-CHK-KEP CASES-DIR
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: editor_test.sh PATH-TO-KEP-CHECK PATH-TO-CHK-KEP CASES-DIR}")
chk=$(realpath "${2:?usage: editor_test.sh PATH-TO-KEP-CHECK PATH-TO-CHK-KEP CASES-DIR}")
cases=$(realpath "${3:?usage: editor_test.sh PATH-TO-KEP-CHECK PATH-TO-CHK-KEP CASES-DIR}")

# The gcc matcher: ^(.*):(\d+):(\d+):\s+(warning|error):\s+(.*)$
matcher='^(.*):([0-9]+):([0-9]+):[[:space:]]+(warning|error):[[:space:]]+(.*)$'
for file in "$cases"/diagnostics/expected-stdout "$cases"/diagnostics-file-form/expected-stdout \
  "$cases"/diagnostics-item-too-long/expected-stderr; do
  [ -s "$file" ] || fail "$file: empty"
  if grep -Evx "$matcher" "$file" > "$work/unmatched"; then
    fail "lines of $file the gcc matcher does not read:"
    sed 's/^/    /' "$work/unmatched"
  fi
done

if command -v vim > /dev/null 2>&1; then
  mkdir "$work/vim"
  cp "$cases/diagnostics/kep-enu.txt" "$work/vim/"
  # The case's bitmaps, for chk-kep to list.
  tr -d '\r' < "$cases/diagnostics/DIRLIST" | while read -r name; do
    [ -n "$name" ] && : > "$work/vim/$name"
  done
  # Each entry as FILE:LINE:COLUMN, from two :make in a row.
  cat > "$work/make.vim" <<'VIM'
set makeprg=chk-kep\ --diagnostics
function! Places(name)
  call writefile(map(filter(getqflist(), 'v:val.valid'),
        \ {_, e -> bufname(e.bufnr) . ':' . e.lnum . ':' . e.col}), a:name)
endfunction
silent make!
call Places('first.places')
silent make!
call Places('second.places')
qa!
VIM
  (cd "$work/vim" && PATH="$(dirname "$chk"):$PATH" KEP_CHECK="$bin" \
    vim -es -N -u NONE -i NONE -S "$work/make.vim" < /dev/null > /dev/null 2>&1)
  # Where the case folder's findings are.
  cut -d: -f1-3 "$cases/diagnostics/expected-stdout" > "$work/vim/want.places"
  for make in first second; do
    cmp -s "$work/vim/$make.places" "$work/vim/want.places" || {
      fail "vim: the $make :make landed elsewhere"
      diff "$work/vim/want.places" "$work/vim/$make.places" | sed 's/^/    /'
    }
  done
else
  echo "no vim: the quickfix list not checked"
fi

finish "editor checks"
