#!/usr/bin/env bash
# boardsim from the command line: the reference report, JSON output, a refused board file, and a
# table of inputs and outputs that are not what they should be (a directory, a full disk).
set -euo pipefail
boardsim="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference board: "GNVS_PTR", the hook interface, the mirror.
"$boardsim" run > "$work/report.txt"
grep -q '"GNVS_PTR" SharedNvsVariable .* attributes 0x6 (BOOTSERVICE_ACCESS|RUNTIME_ACCESS), 8 byte(s)' "$work/report.txt"
grep -q 'Hook interface: installed' "$work/report.txt"
grep -q '"LastSsdState" EfiGlobalVariable .* attributes 0x6 (BOOTSERVICE_ACCESS|RUNTIME_ACCESS), 1 byte(s): 01 -> EFI_SUCCESS' "$work/report.txt"
grep -q 'Invariant violations: none' "$work/report.txt"

# JSON: one document with the same facts.
"$boardsim" run --format json > "$work/report.json"
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert list(r)[0] == "verdict" and r["verdict"]["entry"] == "EFI_SUCCESS", list(r)[:3]
names = [v["name"] for v in r["variables_written"]]
assert names == ["GNVS_PTR", "Setup", "LastSsdState"], names
page = r["nvs_page"]
assert page["memory_map_type"] == "EfiACPIMemoryNVS" and page["below_4gib"] and page["cleared_bytes"] >= 14
gnvs = r["variables_written"][0]
assert int.from_bytes(bytes.fromhex(gnvs["data"]), "little") == int(page["address"], 16)
assert r["hook_interface"]["installed"] and r["hook_interface"]["handle_matches"]
assert len(r["events"]) == 9  # eight kept, and the storage group's signal event
PY

# The template round-trips through a file.
"$boardsim" board > "$work/board.json"
"$boardsim" run "$work/board.json" > /dev/null

# A misspelt field: non-zero exit, the field named, nothing booted.
sed 's/"setup"/"setpu"/' "$work/board.json" > "$work/bad.json"
if "$boardsim" run "$work/bad.json" > "$work/out.txt" 2> "$work/err.txt"; then
  echo "a misspelt board was accepted" >&2
  exit 1
fi
grep -q "^boardsim: $work/bad.json: refused: \\\$\\.setpu: unknown field" "$work/err.txt"
[ "$(wc -l < "$work/err.txt")" -eq 1 ]
[ ! -s "$work/out.txt" ]
# A board whose RAM cannot hold its own tables: refused with a message, and the process goes on
# to build the next board (the sweep builds many in one process).
echo '{"memory": {"ram_base": "0x100000", "ram_size": "0x1000"}}' > "$work/tiny.json"
for command in run sweep; do
  if "$boardsim" "$command" "$work/tiny.json" > /dev/null 2> "$work/err.txt"; then
    echo "boardsim $command accepted a board that cannot be built" >&2
    exit 1
  fi
  grep -q "^boardsim: $work/tiny.json: the board cannot be simulated" "$work/err.txt"
done

# Inputs and outputs: the status (the table in tools/README.md), a line of standard error, and
# nothing written where nothing should be.
check() {  # NAME STATUS MESSAGE COMMAND...
  local name=$1 status=$2 message=$3; shift 3
  local got=0
  "$@" > "$work/out.txt" 2> "$work/err.txt" || got=$?
  [ "$got" -eq "$status" ] || { echo "$name: status $got, not $status: $(cat "$work/err.txt")" >&2; exit 1; }
  if [ -z "$message" ]; then
    [ ! -s "$work/err.txt" ] || { echo "$name: unexpected message: $(cat "$work/err.txt")" >&2; exit 1; }
  else
    grep -Eq -- "$message" "$work/err.txt" || { echo "$name: '$(cat "$work/err.txt")' lacks '$message'" >&2; exit 1; }
  fi
}
mkdir "$work/folder"
echo old > "$work/existing.bin"
aml="$work/booted.aml"
"$boardsim" run --dump-dsdt "$aml" > /dev/null
check "board file a directory" 4 "folder: cannot be read: Is a directory" "$boardsim" run "$work/folder"
check "board file missing" 4 "missing.json: cannot be opened: No such file or directory" "$boardsim" board "$work/missing.json"
check "dsdt find on a directory" 4 "folder: cannot be read: Is a directory" "$boardsim" dsdt find "$work/folder"
check "dsdt patch of a directory" 4 "folder: cannot be read: Is a directory" \
  "$boardsim" dsdt patch "$work/folder" "$work/patched.aml" --address 0x1000
check "dsdt patch onto a directory" 4 "folder: cannot be written: Is a directory" \
  "$boardsim" dsdt patch "$aml" "$work/folder" --address 0x1000
check "dsdt patch onto its input" 1 "is the input" "$boardsim" dsdt patch "$aml" "$aml" --address 0x1000 -f
check "DSDT dump to a full disk" 4 "/dev/full: cannot be written: No space left on device" \
  "$boardsim" run --dump-dsdt /dev/full
check "F-segment dump to a full disk" 4 "/dev/full: cannot be written: No space left on device" \
  "$boardsim" run --dump-fseg=/dev/full
check "dump over an existing file" 1 "existing.bin: already exists; -f replaces it" \
  "$boardsim" run --dump-fseg "$work/existing.bin"
[ "$(cat "$work/existing.bin")" = old ]
check "dump over an existing file, -f" 0 "" "$boardsim" run --dump-fseg "$work/existing.bin" -f
[ "$(stat -c %s "$work/existing.bin")" -eq 65536 ]
for command in "run" "run --format=json" "sweep" "board" "dsdt find $aml"; do
  check "$command to a full disk" 4 "standard output: cannot be written" \
    bash -c '"$1" $2 > /dev/full' _ "$boardsim" "$command"
done
check "--format=xml" 2 "--format: xml not in \{text,json\}" "$boardsim" run --format=xml
# Refusals name the board: a file, standard input.
check "a misspelt board on standard input" 1 "^boardsim: standard input: refused: \\\$\\.setpu" \
  bash -c '"$1" run - < "$2"' _ "$boardsim" "$work/bad.json"
check "plan of a board that cannot be read" 1 "^boardsim: $work/bad.json: refused" \
  "$boardsim" plan "$work/bad.json" "$work/plan.bin"
# A board file on standard input.
"$boardsim" board | "$boardsim" run - > "$work/from_stdin.txt"
cmp -s "$work/from_stdin.txt" "$work/report.txt"
echo "boardsim command line: ok"
