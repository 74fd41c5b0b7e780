#!/usr/bin/env bash
# Every case folder in each format, in columns of bytes and of characters:
# github, json and sarif give the same findings in the same order as gcc
# (tests/formats_compare.py), and tell the same folders stopped; every JSON
# document is valid by doc/kep-check-findings.schema.json (python3's
# jsonschema), and every SARIF log by the SARIF Multitool, with no error and
# no warning. Then all the folders in one call: the same bytes with -j 1 and
# -j 8, and the same findings as a call each. The SARIF Multitool is
# KEP_SARIF_MULTITOOL, or the one npm installed globally; where there is
# none, or no jsonschema, that check is said to be skipped.
#   formats_test.sh PATH-TO-KEP-CHECK CASES-DIR SCHEMA
. "$(dirname "$0")/lib.sh"
bin=$(realpath "${1:?usage: formats_test.sh PATH-TO-KEP-CHECK CASES-DIR SCHEMA}")
cases=$(realpath "${2:?usage: formats_test.sh PATH-TO-KEP-CHECK CASES-DIR SCHEMA}")
schema=$(realpath "${3:?usage: formats_test.sh PATH-TO-KEP-CHECK CASES-DIR SCHEMA}")
compare=$(dirname "$(realpath "$0")")/formats_compare.py
command -v python3 > /dev/null || skip "no python3"

jsonschema=yes
python3 -c 'import jsonschema' 2> /dev/null || { jsonschema=; echo "no jsonschema: the JSON documents not validated"; }
multitool=${KEP_SARIF_MULTITOOL-}
if [ -z "$multitool" ] && command -v npm > /dev/null; then
  multitool=$(find "$(npm root -g 2> /dev/null)/@microsoft" -name Sarif.Multitool -type f 2> /dev/null | head -n 1)
fi
[ -x "$multitool" ] || { multitool=; echo "no SARIF Multitool: the SARIF logs not validated"; }
mkdir "$work/sarif" "$work/json"

# run CASE FORMAT UNIT: the case's files in a folder of their own, kep-check
# run there with the format and the case's other arguments.
run() {
  local name=$1 format=$2 unit=$3 dir=$work/$1.$2.$3 args=()
  rm -rf "$dir"
  mkdir "$dir"
  for file in "$cases/$name"/*; do
    case $(basename "$file") in expected-*|README|args) ;; *) cp -r "$file" "$dir/" ;; esac
  done
  [ -f "$cases/$name/args" ] && mapfile -t args < <(grep -vx -- --diagnostics "$cases/$name/args")
  (cd "$dir" && "$bin" "${args[@]}" --format="$format" --column-unit="$unit" > "$work/$name.$format.$unit.out" \
    2> "$work/$name.$format.$unit.err")
  echo $? > "$work/$name.$format.$unit.status"
}

for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  for unit in byte char; do
    run "$name" gcc "$unit"
    status=$(cat "$work/$name.gcc.$unit.status")
    stopped=0
    [ "$status" = 2 ] && stopped=1
    for format in github json sarif; do
      run "$name" "$format" "$unit"
      [ "$(cat "$work/$name.$format.$unit.status")" = "$status" ] ||
        fail "$name, $format, $unit: exit status $(cat "$work/$name.$format.$unit.status"), gcc's $status"
      python3 "$compare" "$work/$name.gcc.$unit.out" "$format" "$work/$name.$format.$unit.out" "$stopped" ||
        fail "$name, $format, $unit: other findings than gcc's"
    done
    cp "$work/$name.json.$unit.out" "$work/json/$name.$unit.json"
    cp "$work/$name.sarif.$unit.out" "$work/sarif/$name.$unit.sarif"
  done
done

if [ -n "$jsonschema" ]; then
  python3 - "$schema" "$work"/json/*.json <<'PY' || fail "JSON documents that the schema refuses"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
bad = 0
for path in sys.argv[2:]:
    try:
        jsonschema.validate(json.load(open(path, "rb")), schema, cls=jsonschema.Draft202012Validator)
    except jsonschema.ValidationError as error:
        print("%s: %s" % (path, error.message))
        bad += 1
sys.exit(1 if bad else 0)
PY
fi
if [ -n "$multitool" ]; then
  "$multitool" validate --level "Error;Warning" -o "$work/validated.json" "$work"/sarif/*.sarif > "$work/multitool.log" 2>&1 ||
    { fail "the SARIF Multitool failed:"; tail -n 5 "$work/multitool.log" | sed 's/^/    /'; }
  python3 - "$work/validated.json" <<'PY' || { fail "SARIF logs with errors or warnings:"; grep -E ': (error|warning) ' "$work/multitool.log" | head -n 10 | sed 's/^/    /'; }
import json, sys
results = [r for run in json.load(open(sys.argv[1]))["runs"] for r in run.get("results", [])]
print("the SARIF Multitool: %d errors and warnings" % len(results))
sys.exit(1 if results else 0)
PY
fi

# All the folders in one call: the same bytes however many at once; the
# findings those of a call each, in the order given.
mkdir "$work/all"
for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  [ -f "$case_dir/args" ] && grep -qvx -- --diagnostics "$case_dir/args" && continue
  mkdir "$work/all/$name"
  for file in "$case_dir"*; do
    case $(basename "$file") in expected-*|README|args) ;; *) cp -r "$file" "$work/all/$name/" ;; esac
  done
done
folders=$(cd "$work/all" && ls)
for format in gcc json sarif github; do
  for jobs in 1 8; do
    # The same folder each time: a SARIF log names it.
    rm -rf "$work/many"
    cp -r "$work/all" "$work/many"
    # shellcheck disable=SC2086
    (cd "$work/many" && "$bin" --format="$format" -j "$jobs" $folders > "$work/all.$format.$jobs.out" \
      2> "$work/all.$format.$jobs.err")
    echo $? > "$work/all.$format.$jobs.status"
  done
  for what in out err status; do
    cmp -s "$work/all.$format.1.$what" "$work/all.$format.8.$what" || fail "many folders, $format: -j 1 and -j 8 differ in $what"
  done
done
# The gcc lines of the call are those of the folders, a call each.
for name in $folders; do
  tr -d '\r' < "$work/$name.gcc.byte.out" | sed "s|^|$name/|"
done > "$work/each.out"
cmp -s <(tr -d '\r' < "$work/all.gcc.1.out") "$work/each.out" || fail "many folders: other lines than a call each"
[ "$(cat "$work/all.gcc.1.status")" = 2 ] || fail "many folders: exit status $(cat "$work/all.gcc.1.status"), not the worst, 2"

finish "format checks"
