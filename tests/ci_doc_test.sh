#!/usr/bin/env bash
# Every command of doc/ci.md, run as the page says, in a repository of two
# translation folders, one of them with findings: the commands of its
# workflows (run: and script: lines; the package's install is the install
# test's), its Makefile rule and its shell line. Each ends as a linter's
# run with findings ends, or as the page makes it end, never with a failure;
# what it writes is read back.
#   ci_doc_test.sh PATH-TO-KEP-CHECK CI-MD
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: ci_doc_test.sh PATH-TO-KEP-CHECK CI-MD}")
page=$(realpath "${2:?usage: ci_doc_test.sh PATH-TO-KEP-CHECK CI-MD}")
command -v git > /dev/null || skip "no git"
command -v make > /dev/null || skip "no make"

mkdir -p "$work/bin" "$work/repo/translations/de" "$work/repo/translations/fr"
ln -s "$bin" "$work/bin/kep-check"
export PATH="$work/bin:$PATH"
repo=$work/repo
printf '@s_main\r\n$File;Open;Save;Print;Setup;Help;Exit;\r\n' > "$repo/translations/de/kep-enu.txt"
printf '@s_main\r\n??? to do\r\n' > "$repo/translations/fr/kep-enu.txt"
: > "$repo/translations/de/S_MAIN.BMP"; : > "$repo/translations/fr/S_MAIN.BMP"
(cd "$repo" && git init -q && git -c user.name=t -c user.email=t@t add -A && git -c user.name=t -c user.email=t@t commit -qm one &&
  printf '@s_main\r\n??? to do\r\n$Short;menu\r\n' > translations/fr/kep-enu.txt &&
  git -c user.name=t -c user.email=t@t commit -qam two) || fail "the repository could not be made"

# The blocks of the page: kind, then its lines, each block ended by a line
# "@@end".
awk '/^```/ { if (kind) { print "@@end"; kind = "" } else { kind = substr($0, 4); print "@@" kind } next }
     kind { print }' "$page" > "$work/blocks"
commands=()
make_rules=
script=
while IFS= read -r line; do
  case $line in
    @@yaml) kind=yaml ;;
    @@make) kind=make ;;
    @@sh) kind=sh; script= ;;
    @@end) [ "$kind" = sh ] && commands+=("$script"); kind= ;;
    @@*) kind=other ;;
    *)
      case $kind in
        yaml)
          command=$(sed -nE 's/^[[:space:]]*(- )?run: (.*)$/\2/p; s/^[[:space:]]*- (kep-check .*)$/\1/p' <<< "$line")
          [ -n "$command" ] && [[ $command != *dpkg* ]] && commands+=("$command") ;;
        make) make_rules+="$line"$'\n' ;;
        sh) script+="$line"$'\n' ;;
      esac ;;
  esac
done < "$work/blocks"
[ ${#commands[@]} -ge 5 ] || fail "only ${#commands[@]} commands found in the page"
printf 'the commands of the page:\n'; printf '    %s\n' "${commands[@]}"
printf '%s' "$make_rules" > "$work/Makefile"

for command in "${commands[@]}"; do
  (cd "$repo" && bash -c "set -o pipefail; $command" > "$work/out" 2> "$work/err")
  status=$?
  case $status in
    0|1) ;;
    *) fail "'$command' ended with $status: $(head -c 300 "$work/err")" ;;
  esac
  # A run with findings ends with 1, unless the page has it go on.
  [[ $command == *"|| "* ]] || [ $status = 1 ] || fail "'$command' did not fail on the findings (status $status)"
  [[ $command == *"> "* ]] || grep -q 'fr/kep-enu.txt' "$work/out" || fail "'$command' named no finding: $(head -c 300 "$work/out")"
  [ -e "$repo/translations/de/DIRLIST" ] && fail "'$command' left a DIRLIST"
done
(cd "$repo" && make -f "$work/Makefile" check-translations > "$work/out" 2>&1)
[ $? -ne 0 ] || fail "the Makefile rule did not fail on the findings"
grep -q 'translations/fr/kep-enu.txt:2:1: warning: remark: ??? to do' "$work/out" || fail "the Makefile rule said: $(cat "$work/out")"
python3 -c 'import json, sys; [json.load(open(p)) for p in sys.argv[1:]]' "$repo/kep-check.sarif" "$repo/kep-check.json" ||
  fail "the SARIF log or the JSON document is no JSON"

finish "CI page checks"
