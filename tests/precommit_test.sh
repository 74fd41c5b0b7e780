#!/usr/bin/env bash
# The pre-commit hook of .pre-commit-hooks.yaml, tried with pre-commit's
# try-repo on a throw-away repository of translations: a commit of a clean
# kep-enu.txt passes, one with a finding fails, naming it. Skipped where
# pre-commit is not installed (Debian's package pre-commit).
#   precommit_test.sh PATH-TO-KEP-CHECK SOURCE-DIR
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: precommit_test.sh PATH-TO-KEP-CHECK SOURCE-DIR}")
source_dir=$(realpath "${2:?usage: precommit_test.sh PATH-TO-KEP-CHECK SOURCE-DIR}")
command -v pre-commit > /dev/null || skip "pre-commit not installed"
command -v git > /dev/null || skip "no git"

git_() { git -c user.name=test -c user.email=test@test -c init.defaultBranch=main "$@"; }
mkdir -p "$work/bin" "$work/hooks" "$work/repo/clean" "$work/repo/faulty"
ln -s "$bin" "$work/bin/kep-check"
export PATH="$work/bin:$PATH" PRE_COMMIT_HOME="$work/cache"
# The hooks' repository: the project's hook file, committed.
cp "$source_dir/.pre-commit-hooks.yaml" "$work/hooks/"
(cd "$work/hooks" && git_ init -q && git_ add -A && git_ commit -qm hooks) || fail "the hooks' repository"
# The translations, with their listings untracked.
printf '@s_main\r\n$File;Open;Save;Print;Setup;Help;Exit;\r\n' > "$work/repo/clean/kep-enu.txt"
printf '@s_main\r\nsay "hi\r\n' > "$work/repo/faulty/kep-enu.txt"
: > "$work/repo/clean/S_MAIN.BMP"; : > "$work/repo/faulty/S_MAIN.BMP"
printf 'KEP-ENU.LST\n' > "$work/repo/.gitignore"
(cd "$work/repo" && git_ init -q && git_ add -A) || fail "the translations' repository"

try() {  # try FILE: the hook on FILE, as a commit of it runs it
  (cd "$work/repo" && pre-commit try-repo "$work/hooks" kep-check --files "$1" > "$work/$2.out" 2>&1)
  echo $? > "$work/$2.status"
}
try clean/kep-enu.txt clean
[ "$(cat "$work/clean.status")" = 0 ] || { fail "the clean file did not pass:"; sed 's/^/    /' "$work/clean.out"; }
try faulty/kep-enu.txt faulty
[ "$(cat "$work/faulty.status")" = 1 ] || { fail "the faulty file passed:"; sed 's/^/    /' "$work/faulty.out"; }
grep -qF 'faulty/kep-enu.txt:2:1: warning: quotes: say "hi (1 double quote)' "$work/faulty.out" ||
  { fail "the finding is not named:"; sed 's/^/    /' "$work/faulty.out"; }
[ -e "$work/repo/faulty/DIRLIST" ] && fail "a DIRLIST was left"

finish "pre-commit checks"
