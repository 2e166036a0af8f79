#!/usr/bin/env bash
# boardsim from the command line: the reference report, JSON output, and a refused board file.
set -euo pipefail
boardsim="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference board: "GNVS_PTR", the hook interface, the mirror.
"$boardsim" run > "$work/report.txt"
grep -q '"GNVS_PTR" SharedNvsVariable .* attributes 6, 8 byte(s)' "$work/report.txt"
grep -q 'Hook interface: installed' "$work/report.txt"
grep -q '"LastSsdState" EfiGlobalVariable .* attributes 6, 1 byte(s): 01 -> EFI_SUCCESS' "$work/report.txt"
grep -q 'Invariant violations: none' "$work/report.txt"

# JSON: one document with the same facts.
"$boardsim" run --format json > "$work/report.json"
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["entry"]["status"] == "EFI_SUCCESS"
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
grep -q '\$\.setpu: unknown field' "$work/err.txt"
[ ! -s "$work/out.txt" ]
# A board whose RAM cannot hold its own tables: refused with a message, and the process goes on
# to build the next board (the sweep builds many in one process).
echo '{"memory": {"ram_base": "0x100000", "ram_size": "0x1000"}}' > "$work/tiny.json"
for command in run sweep; do
  if "$boardsim" "$command" "$work/tiny.json" > /dev/null 2> "$work/err.txt"; then
    echo "boardsim $command accepted a board that cannot be built" >&2
    exit 1
  fi
  grep -q 'cannot be simulated' "$work/err.txt"
done
echo "boardsim command line: ok"
