#!/bin/bash
# fwpack's command line: exit statuses (0 done, 1 refused, 2 usage, 4 unreadable file), no output
# file after a refusal, refusals on one line naming their file; and, where Debian's OVMF is
# installed, a damaged copy refused unless --keep-damaged.
set -u
fwpack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # STATUS DESCRIPTION COMMAND...
  local want=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; cat "$work/err"; fail=1
  fi
}
head -c 4096 /dev/urandom >"$work/garbage.bin"
printf 'pcd' >"$work/not-a-depex.bin"

expect 2 "no command" "$fwpack"
expect 2 "unknown command" "$fwpack" frobnicate
expect 2 "ffs without output" "$fwpack" ffs "$work/garbage.bin"
expect 2 "unknown compression" "$fwpack" ffs "$work/garbage.bin" "$work/o.ffs" --compress zip
expect 2 "bad alignment" "$fwpack" ffs "$work/garbage.bin" "$work/o.ffs" --align x
expect 2 "insert without files" "$fwpack" insert "$work/garbage.bin" "$work/o.fd"
expect 1 "ffs of a file that is no PE image" "$fwpack" ffs "$work/garbage.bin" "$work/o.ffs"
expect 1 "ffs with a malformed depex text" "$fwpack" ffs "$work/garbage.bin" "$work/o.ffs" --depex "pcd AND"
expect 1 "ls of garbage" "$fwpack" ls "$work/garbage.bin"
expect 4 "ls of a missing file" "$fwpack" ls "$work/missing.fd"
expect 1 "insert into garbage" "$fwpack" insert "$work/garbage.bin" "$work/garbage.bin" "$work/o.fd"
if ls "$work" | grep -q '^o\.'; then
  echo "FAIL: a refused command left an output file: $(ls "$work")"; fail=1
fi
grep -q "fwpack:" "$work/err" || { echo "FAIL: a refusal gave no message"; fail=1; }
expect 1 "insert writing over its own input" "$fwpack" insert "$work/garbage.bin" "$work/garbage.bin" "$work/garbage.bin"
expect 1 "an existing output without -f" "$fwpack" ffs "$work/garbage.bin" "$work/not-a-depex.bin"
expect 0 "help" "$fwpack" --help
expect 0 "help of a command" "$fwpack" insert --help

# refused  DESCRIPTION TEXT COMMAND...: exit 1 with one line on standard error holding TEXT.
refused() {
  local what=$1 text=$2
  shift 2
  expect 1 "$what" "$@"
  if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -qF -- "$text" "$work/err"; then
    echo "FAIL: $what: expected one line with '$text', got:"; cat "$work/err"; fail=1
  fi
}
printf 'Firmware volumes are described in this text.\n' >"$work/data.txt"
refused "ls of a text file" "fwpack: $work/data.txt: no firmware volume found" "$fwpack" ls "$work/data.txt"
head -c 65536 /dev/zero >"$work/zero.fd"
refused "ls of an all-zero store" "no firmware volume found" "$fwpack" ls "$work/zero.fd"

# A FREEFORM file with one RAW section, checksummed, as a volume erasing to 0xFF stores it.
python3 - "$work/raw.ffs" <<'PY'
import sys
body = (4 + 32).to_bytes(3, "little") + b"\x19" + bytes(range(32))
size = 24 + len(body)
header = bytearray(bytes.fromhex("5AEB5B7C3F6B4B3CA6FF3C2C8D6A1E01") + b"\0\0" + b"\x02\x00" + size.to_bytes(3, "little") + b"\0")
header[16] = (-sum(header)) & 0xFF
header[17] = 0xAA
header[23] = 0xF8
open(sys.argv[1], "wb").write(bytes(header) + body)
PY
cp "$work/raw.ffs" "$work/same.ffs"
refused "the same file twice" "$work/raw.ffs: given twice on the command line" \
  "$fwpack" insert "$work/garbage.bin" "$work/raw.ffs" "$work/raw.ffs" "$work/o.fd"
refused "one name in two files" "$work/same.ffs: file 7C5BEB5A-6B3F-3C4B-A6FF-3C2C8D6A1E01 is in $work/raw.ffs too" \
  "$fwpack" insert "$work/garbage.bin" "$work/raw.ffs" "$work/same.ffs" "$work/o.fd"

ovmf=/usr/share/OVMF/OVMF_CODE_4M.fd
if [ -f "$ovmf" ]; then
  "$fwpack" ls "$ovmf" >"$work/short" && "$fwpack" ls -v "$ovmf" >"$work/long" ||
    { echo "FAIL: ls of $ovmf"; fail=1; }
  if [ "$(wc -l <"$work/short")" -ge 200 ] || [ "$(wc -l <"$work/long")" -le 500 ]; then
    echo "FAIL: ls gives $(wc -l <"$work/short") lines, ls -v $(wc -l <"$work/long")"; fail=1
  fi
  # One flipped byte in the SEC volume's header checksum.
  python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[0x348032] ^= 1; open(sys.argv[2], "wb").write(b)' \
    "$ovmf" "$work/damaged.fd"
  "$fwpack" ls "$work/damaged.fd" >"$work/out" 2>&1
  grep -q "^volume at 0x348000, .*header checksum INVALID.*: DAMAGED$" "$work/out" ||
    { echo "FAIL: the damaged volume is not listed as such"; cat "$work/out"; fail=1; }
  refused "insert into a damaged image" "--keep-damaged" "$fwpack" insert "$work/damaged.fd" "$work/raw.ffs" "$work/o.fd"
  expect 0 "insert keeping the damaged volume" \
    "$fwpack" insert --keep-damaged "$work/damaged.fd" "$work/raw.ffs" "$work/kept.fd"
  grep -q "warning: kept as it is: volume at 0x348000" "$work/err" || { echo "FAIL: no warning"; cat "$work/err"; fail=1; }
  grep -q "bytes written; the DXE volume (volume at payload offset 0xE0090 of the LZMA section at 0x90): " "$work/out" ||
    { echo "FAIL: the summary"; cat "$work/out"; fail=1; }
  [ "$(grep -c "bytes free" "$work/out")" = 1 ] || { echo "FAIL: more than one free-space figure"; cat "$work/out"; fail=1; }
  "$fwpack" ls "$work/kept.fd" | grep -q "{7C5BEB5A-6B3F-3C4B-A6FF-3C2C8D6A1E01} FREEFORM" ||
    { echo "FAIL: the file is not in the image written"; fail=1; }
  # A file that does not fit the DXE volume's 7 MB: refused at once, naming --grow.
  head -c 7400000 /dev/zero >"$work/zeros"
  python3 - "$work/big.ffs" "$work/zeros" <<'PY'
import sys
n = len(open(sys.argv[2], "rb").read())
body = (4 + n).to_bytes(3, "little") + b"\x19" + bytes(n)
size = 24 + len(body)
header = bytearray(bytes.fromhex("5AEB5B7C3F6B4B3CA6FF3C2C8D6A1E02") + b"\0\0" + b"\x02\x00" + size.to_bytes(3, "little") + b"\0")
header[16] = (-sum(header)) & 0xFF
header[17] = 0xAA
header[23] = 0xF8
open(sys.argv[1], "wb").write(bytes(header) + body)
PY
  refused "a file too big for OVMF's DXE volume" "bytes are needed, 7293704 free (--grow lets it grow" \
    "$fwpack" insert "$ovmf" "$work/big.ffs" "$work/o.fd"
else
  echo "skipped the OVMF cases: $ovmf is not installed (Debian package ovmf)"
fi
exit $fail
