#!/usr/bin/env bash
# boardsim on the legacy boards: the reference board's stamp in the --dump-fseg image, and the
# example board whose F segment is a 64 KiB image file given by path, stamped and described byte
# for byte as computed here from the board file alone, also after repeated milestones, and that
# board through the fault sweep.
set -euo pipefail
boardsim="$1"
boards="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$boardsim" run --dump-fseg "$work/reference.bin" > "$work/reference.txt"
grep -q 'Legacy identity: image signature \$VOR; \$BV# identifier "K52", check byte 0x64' "$work/reference.txt"
grep -q 'RemoveBbsEntry(1) -> EFI_SUCCESS' "$work/reference.txt"
grep -q 'RemoveBbsEntry(3) -> EFI_SUCCESS' "$work/reference.txt"
python3 - "$work/reference.bin" <<'PY'
import sys
f = open(sys.argv[1], "rb").read()
assert len(f) == 0x10000
assert f[0xFE837 - 0xF0000] == 0x64, hex(f[0xFE837 - 0xF0000])
PY

cp "$boards/legacy-image.json" "$work/"
python3 "$boards/make_legacy_image.py" "$work/legacy-image.bin"
"$boardsim" run "$work/legacy-image.json" --format json --dump-fseg "$work/after.bin" > "$work/report.json"
python3 - "$work/legacy-image.bin" "$work/after.bin" "$work/report.json" <<'PY'
import json, sys
before, after = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
report = json.load(open(sys.argv[3]))
want = bytearray(before)
def put(address, data):
    want[address - 0xF0000:address - 0xF0000 + len(data)] = data
# The stamp: identifier, check byte 0x16 - sum, identity record, name field.
put(0xFE839, b"K52"); put(0xFE837, bytes([(0x16 - sum(b"K52")) & 0xFF]))
put(0xFE840, bytes([0x19, 0x06]) + b"K52" + bytes([0xFE, 0, 2, 0, 0, 0xE1, 0, 0, 0, 0, 0]))
put(0xFE082, b"VORA_PROJECT_NAME\0\0")
# The descriptor at 0xFC310: the CD-ROM at 0:1F.1, primary slave, BARs 0x1F1 and 0x3F5.
record = 0xFC310
put(record + 0x06, b"\x02"); put(record + 0x07, b"\x01")
put(record + 0x08, (0x1F0).to_bytes(2, "little")); put(record + 0x0A, (0x3F4).to_bytes(2, "little"))
put(record + 0x0C, b"\x00"); put(record + 0x0E, (0x1F << 3 | 1).to_bytes(2, "little"))
assert after == bytes(want), [hex(0xF0000 + i) for i in range(0x10000) if after[i] != want[i]][:8]
legacy = report["areas"]["legacy"]
assert [c["index"] for c in legacy["removals"]] == [2]
assert len(legacy["bbs_table"]) == 2 and report["violations"] == []
odd = legacy["optical_drive_descriptor"]
assert odd["address"] == "0xFC310" and odd["changed"] and odd["controller"] == "IDE", odd
assert (odd["pci_location"], odd["drive_select"], odd["channel_select"]) == ("00:1F.1", 1, 0), odd
assert (odd["primary_command_base"], odd["primary_control_base"]) == ("0x1F0", "0x3F4"), odd
assert legacy["identity"]["bv_identifier"] == "K52" and legacy["identity"]["project_name"] == "VORA_PROJECT_NAME"
PY
# Two milestone-A installations and two ready-to-boot signals leave the image as one of each.
python3 - "$work/legacy-image.json" "$work/twice.json" <<'PY'
import json, sys
board = json.load(open(sys.argv[1]))
board["script"] = [{"step": "entry"}, {"step": "milestone-a", "count": 2}, {"step": "ready-to-boot", "count": 2}]
json.dump(board, open(sys.argv[2], "w"))
PY
"$boardsim" run "$work/twice.json" --dump-fseg "$work/twice.bin" > /dev/null
cmp "$work/after.bin" "$work/twice.bin"

"$boardsim" sweep "$work/legacy-image.json" > "$work/sweep.txt"

# The board in the tree boots as it is: the build wrote boards/legacy-image.bin beside it, the
# same bytes as the script writes.
cmp "$boards/legacy-image.bin" "$work/legacy-image.bin"
"$boardsim" run "$boards/legacy-image.json" > "$work/tree.txt"
grep -q 'Invariant violations: none' "$work/tree.txt"
# Without its image the board is a file that cannot be read (status 4): the message names the
# file and, when the script that writes it lies beside it, how to make it.
mkdir "$work/bare" "$work/bare-with-script"
cp "$boards/legacy-image.json" "$work/bare/"
cp "$boards/legacy-image.json" "$boards/make_legacy_image.py" "$work/bare-with-script/"
for folder in bare bare-with-script; do
  status=0
  "$boardsim" run "$work/$folder/legacy-image.json" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ "$status" -eq 4 ] || { echo "$folder: status $status, not 4: $(cat "$work/err.txt")" >&2; exit 1; }
  [ "$(wc -l < "$work/err.txt")" -eq 1 ] && [ ! -s "$work/out.txt" ]
  grep -q "^boardsim: $work/$folder/legacy-image.json: refused: \$\.legacy\.fsegment_image: cannot read the image file $work/$folder/legacy-image.bin: No such file or directory" "$work/err.txt"
done
grep -q "(python3 $work/bare-with-script/make_legacy_image.py $work/bare-with-script/legacy-image.bin writes it)$" "$work/err.txt"
python3 "$work/bare-with-script/make_legacy_image.py" "$work/bare-with-script/legacy-image.bin"
"$boardsim" run "$work/bare-with-script/legacy-image.json" > /dev/null
echo "legacy boards checked"
