#!/bin/bash
# The tiano tool end to end: compress/decompress and wrap/info/extract round trips in both
# section forms, and rejected inputs that must leave no output file. Usage: tiano_tool_test.sh TIANO
set -u
tiano=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

head -c 300000 /dev/urandom >"$work/random"
yes "firmware volume text line" | head -c 200000 >"$work/text"
cat "$work/random" "$work/text" >"$work/input"

"$tiano" compress "$work/input" "$work/stream" || fail "compress"
"$tiano" decompress "$work/stream" "$work/output" || fail "decompress"
cmp -s "$work/input" "$work/output" || fail "decompress round trip"

for form in "" --extended; do
  "$tiano" section wrap "$work/input" "$work/section" $form || fail "wrap $form"
  info=$("$tiano" section info "$work/section") || fail "info $form"
  [[ "$info" == *"OutputBufferSize 500000"* && "$info" == *"ScratchBufferSize 13376"* &&
     "$info" == *"SectionAttribute 0x0001"* ]] || fail "info $form: $info"
  "$tiano" section extract "$work/section" "$work/extracted" || fail "extract $form"
  cmp -s "$work/input" "$work/extracted" || fail "extract round trip $form"
done
# Type 0x02 at byte 3; the extended form has Size 0xFFFFFF and DataOffset 28.
[[ $(od -An -tx1 -j0 -N4 "$work/section" | tr -d ' ') == ffffff02 ]] || fail "extended header"

expect_rejected() {  # NAME COMMAND...: non-zero exit, one line on stderr, no output file
  local name=$1; shift
  rm -f "$work/out"*
  if "$@" 2>"$work/err"; then fail "$name accepted"; fi
  [[ $(wc -l <"$work/err") == 1 ]] || fail "$name: message $(cat "$work/err")"
  ls "$work"/out* >/dev/null 2>&1 && fail "$name left an output file"
  return 0
}
head -c 1000 "$work/stream" >"$work/truncated"
expect_rejected "truncated stream" "$tiano" decompress "$work/truncated" "$work/out"
expect_rejected "OrigSize above limit" "$tiano" decompress "$work/stream" "$work/out" --max-size 499999
head -c 1000 "$work/section" >"$work/short_section"
expect_rejected "truncated section" "$tiano" section extract "$work/short_section" "$work/out"
# A section whose stream's first block has a bad extra set.
printf '\x23\x00\x00\x02\xad\x80\x12\xa3\x1e\x48\xb6\x41\x95\xe8\x12\x7f\x4c\x98\x47\x79\x18\x00\x01\x00\x03\x00\x00\x00\x04\x00\x00\x00\x00\x00\x09' >"$work/bad_section"
expect_rejected "bad stream in section" "$tiano" section extract "$work/bad_section" "$work/out"
"$tiano" section info "$work/bad_section" >/dev/null || fail "info of a section whose sizes fit"
echo PASS
