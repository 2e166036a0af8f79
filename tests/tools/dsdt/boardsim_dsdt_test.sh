#!/usr/bin/env bash
# boardsim dsdt patch/find on every fixture of boards/acpi, the refusals, and the DSDT dump of a boot
# read back with iasl's disassembler.
set -euo pipefail
boardsim="$1"
aml="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The patched fixtures: exit 0, a table whose only changes are the two values and the checksum,
# and a disassembly whose first EXBU region is the address with length 14.
for name in plain reference root_prefix parent_prefix reference_first two_scopes; do
  "$boardsim" dsdt find "$aml/$name.aml" > "$work/find.txt"
  grep -q '^would write: region offset at bytes' "$work/find.txt"
  "$boardsim" dsdt patch "$aml/$name.aml" "$work/$name.aml" --address 0x7FFE1000 > /dev/null
  python3 - "$aml/$name.aml" "$work/$name.aml" "$work/find.txt" <<'PY'
import re, sys
before, after = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
m = re.search(r"offset at bytes (\d+)-\d+, region length at bytes (\d+)-", open(sys.argv[3]).read())
off, length = int(m.group(1)), int(m.group(2))
assert len(before) == len(after)
changed = {i for i in range(len(before)) if before[i] != after[i]}
assert changed <= {9} | set(range(off, off + 4)) | {length, length + 1}, (sys.argv[1], changed)
assert int.from_bytes(after[off:off + 4], "little") == 0x7FFE1000
assert int.from_bytes(after[length:length + 2], "little") == 14
assert sum(after) % 256 == 0
PY
  (cd "$work" && iasl -d "$name.aml" > /dev/null 2>&1)
  grep -m1 'OperationRegion (.*EXBU' "$work/$name.dsl" | grep -q 'SystemMemory, 0x7FFE1000, 0x000E)'
done

# Nothing qualifies, or address 0: a one-line message, non-zero exit, no output file.
refuse() {
  local out="$1"; shift
  if "$boardsim" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt"; then
    echo "accepted: $*" >&2; exit 1
  fi
  [ ! -e "$out" ] || { echo "wrote $out: $*" >&2; exit 1; }
  [ "$(wc -l < "$work/stderr.txt")" -eq 1 ] || { echo "not one line: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
}
for name in short_encoding qword_offset short_then_placeholder multi_segment double_parent no_region; do
  refuse "$work/x.aml" dsdt patch "$aml/$name.aml" "$work/x.aml" --address 0x7FFE1000
done
refuse "$work/x.aml" dsdt patch "$aml/plain.aml" "$work/x.aml" --address 0
# An address at or above 4 GiB is a usage error (status 2) naming the option and its range.
status=0
"$boardsim" dsdt patch "$aml/plain.aml" "$work/x.aml" --address 0x100000000 2> "$work/stderr.txt" || status=$?
[ "$status" -eq 2 ] && [ ! -e "$work/x.aml" ]
grep -q -- "--address: '0x100000000' is not a whole number from 0 to 4294967295" "$work/stderr.txt"
head -c 35 "$aml/plain.aml" > "$work/short.aml"
refuse "$work/x.aml" dsdt patch "$work/short.aml" "$work/x.aml" --address 0x7FFE1000
grep -q 'shorter than the 36-byte table header' "$work/stderr.txt"
head -c 40 "$aml/plain.aml" > "$work/cut.aml"
refuse "$work/x.aml" dsdt patch "$work/cut.aml" "$work/x.aml" --address 0x7FFE1000
grep -q "header's Length .* is larger than the file" "$work/stderr.txt"

# The reference board's boot: the dump disassembles to the region at the NVS page, length 14.
"$boardsim" run --format json --dump-dsdt "$work/booted.aml" > "$work/report.json"
page=$(python3 -c 'import json,sys; print("0x%08X" % int(json.load(open(sys.argv[1]))["nvs_page"]["address"], 16))' "$work/report.json")
(cd "$work" && iasl -d booted.aml > /dev/null 2>&1)
grep -q "OperationRegion (EXBU, SystemMemory, $page, 0x000E)" "$work/booted.dsl"

# The same report: the DSDT, the Setup bytes, the token write and the service call.
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
page = int(r["nvs_page"]["address"], 16)
areas = r["areas"]
dsdt = areas["acpi"]["dsdt"]
assert dsdt["valid_checksum_after"], dsdt
[decl] = dsdt["exbu_regions"]
assert int(decl["region_offset_after"], 16) == page and int(decl["region_length_after"], 16) == 14, decl
assert decl["points_at_nvs_page"], decl
lan = areas["onboard_lan"]
assert lan["station_address_in_setup_at"] == 181, lan
assert r["setup_changes"] == [{"address": "0xB5", "before": "00" * 6, "after": lan["station_address"]}], r["setup_changes"]
writes = [a for a in areas["tokens"]["accesses"] if a["access"] == "write"]
assert writes == [{"access": "write", "token": "0x661", "namespace_ok": True, "size": 1, "value": "00",
                   "status": "EFI_SUCCESS"}], writes
calls = areas["platform_services"]["invoke_service_calls"]
assert calls == [{"request": "00" * 16, "flag": True, "status": "EFI_SUCCESS"}], calls
assert r["violations"] == [], r["violations"]
PY
echo "boardsim dsdt: ok"
