#!/bin/bash
# The tiano tool end to end: round trips through files and the standard streams in both section
# forms; then, one table per kind of fault, each input tried the way a user would, with the exit
# status, the message and what is left on disk. Usage: tiano_tool_test.sh TIANO
set -u
tiano=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

head -c 300000 /dev/urandom >random
yes "firmware volume text line" | head -c 200000 >text
cat random text >input

# Round trips: files, "-" and -c, and a pipe.
"$tiano" compress input stream || fail "compress"
"$tiano" decompress stream output || fail "decompress"
cmp -s input output || fail "decompress round trip"
"$tiano" compress - - <input | "$tiano" decompress | cmp -s - input || fail "round trip through - and a pipe"
"$tiano" decompress -c stream | cmp -s - input || fail "decompress -c"
"$tiano" compress --best input best || fail "compress --best"
"$tiano" decompress -c best | cmp -s - input || fail "compress --best round trip"
"$tiano" section wrap --best input best-section || fail "wrap --best"
"$tiano" section extract -c best-section | cmp -s - input || fail "wrap --best round trip"
for form in "" --extended; do
  "$tiano" section wrap input section $form -f || fail "wrap $form"
  info=$("$tiano" section info section) || fail "info $form"
  [[ "$info" == *"OutputBufferSize 500000"* && "$info" == *"ScratchBufferSize 13376"* &&
     "$info" == *"SectionAttribute 0x0001"* ]] || fail "info $form: $info"
  "$tiano" section extract section extracted -f || fail "extract $form"
  cmp -s input extracted || fail "extract round trip $form"
  "$tiano" section info <section | grep -q "OutputBufferSize 500000" || fail "info from standard input"
done
# Type 0x02 at byte 3; the extended form has Size 0xFFFFFF and DataOffset 28.
[[ $(od -An -tx1 -j0 -N4 section | tr -d ' ') == ffffff02 ]] || fail "extended header"

# check NAME STATUS MESSAGE COMMAND...: the exit status, a line of standard error matching
# MESSAGE (an extended regular expression; "" for an empty standard error), and stdout kept in out.txt.
check() {
  local name=$1 status=$2 message=$3; shift 3
  "$@" >out.txt 2>err.txt
  local got=$?
  [[ $got == "$status" ]] || fail "$name: status $got, not $status: $(cat err.txt)"
  if [[ -z $message ]]; then
    [[ ! -s err.txt ]] || fail "$name: unexpected message: $(cat err.txt)"
  else
    grep -Eq -- "$message" err.txt || fail "$name: message '$(cat err.txt)' lacks '$message'"
  fi
}

# Outputs: an existing file is kept unless -f; OUT that is IN is refused even with -f; what is not
# a regular file is written as it is; a write that fails is an I/O error (status 4).
cp input keep && ln keep keep-link && ln -s keep keep-symlink
echo "old" >existing
check "existing OUT" 1 "existing: already exists; -f replaces it" "$tiano" compress input existing
[[ $(cat existing) == old ]] || fail "existing OUT changed"
check "existing OUT with -f" 0 "" "$tiano" compress -f input existing
cmp -s existing stream || fail "existing OUT not replaced"
check "OUT is IN" 1 "is the input" "$tiano" compress keep keep
check "OUT is IN, with -f" 1 "is the input" "$tiano" compress -f keep keep
check "OUT is IN through a hard link" 1 "is the input" "$tiano" compress -f keep keep-link
check "OUT is IN through a symbolic link" 1 "is the input" "$tiano" compress -f keep-symlink keep
cmp -s keep input || fail "the input was changed"
check "OUT /dev/stdout" 0 "" "$tiano" compress input /dev/stdout
cmp -s out.txt stream || fail "/dev/stdout did not get the stream"
[[ -L /dev/stdout ]] || fail "/dev/stdout is no longer a link"
check "OUT /dev/null" 0 "" "$tiano" decompress stream /dev/null
[[ -c /dev/null ]] || fail "/dev/null is no longer a device"
check "OUT /dev/full" 4 "/dev/full: cannot be written: No space left on device" "$tiano" compress input /dev/full
check "standard output /dev/full" 4 "^tiano: standard output: cannot be written: No space left on device$" \
  bash -c '"$1" compress -c input >/dev/full' _ "$tiano"
[[ $(wc -l <err.txt) == 1 ]] || fail "a write error took more than one line: $(cat err.txt)"
check "OUT a directory" 4 "Is a directory" "$tiano" compress -f input "$work"
check "IN a directory" 4 "cannot be read: Is a directory" "$tiano" compress "$work" nope
check "IN missing" 4 "missing: cannot be opened: No such file or directory" "$tiano" compress missing nope
# A terminal (script(1) gives the command one as its standard streams): binary data is neither
# read from it nor written to it without -f.
terminal() {  # NAME COMMAND: status 1 and the reason, which the terminal shows
  local status=0
  script -qec "$2" /dev/null </dev/null >term.txt 2>&1 || status=$?
  [[ $status == 1 ]] && grep -q "is a terminal" term.txt || fail "$1: status $status: $(cat term.txt)"
}
terminal "IN a terminal" "$tiano decompress"
terminal "section info of a terminal" "$tiano section info"
terminal "standard output a terminal" "$tiano compress -c input"
check "OUT and -c" 2 "-c writes standard output" "$tiano" compress -c input nope
check "section wrap without OUT" 2 "OUT is missing" "$tiano" section wrap input
check "section extract without OUT" 2 "OUT is missing" "$tiano" section extract section
[[ -e nope ]] && fail "a refused command left an output"
ls ./*.tmp-* >/dev/null 2>&1 && fail "a temporary file was left behind"

# Names as gzip and zstd give them: compress FILE writes FILE.tiano and decompress FILE.tiano
# writes FILE, the input kept unless --rm, which removes it only once the output is written.
mkdir names && cd names || exit 1
cp ../input data
# name STATUS MESSAGE EXPECT COMMAND...: then EXPECT, a list of "FILE=SOURCE" (FILE holds what
# SOURCE holds) and "!FILE" (FILE does not exist), is what is left in the folder.
name() {
  local label=$1 status=$2 message=$3 expect=$4; shift 4
  check "$label" "$status" "$message" "$@"
  for item in $expect; do
    if [[ $item == !* ]]; then
      [[ ! -e ${item#!} ]] || fail "$label: ${item#!} exists"
    else
      cmp -s "${item%%=*}" "${item#*=}" || fail "$label: ${item%%=*} does not hold ${item#*=}"
    fi
  done
}
name "compress FILE" 0 "" "data=../input" "$tiano" compress data
"$tiano" decompress -c data.tiano | cmp -s - ../input || fail "data.tiano does not decompress to data"
cp data.tiano kept.tiano
name "compress FILE again: FILE.tiano exists" 1 "data.tiano: already exists; -f replaces it" \
  "data.tiano=kept.tiano" "$tiano" compress data
name "decompress FILE.tiano: FILE exists" 1 "data: already exists; -f replaces it" \
  "data.tiano=kept.tiano data=../input" "$tiano" decompress data.tiano
mv data original
name "decompress FILE.tiano" 0 "" "data=../input data.tiano=kept.tiano" "$tiano" decompress data.tiano
name "decompress --rm" 0 "" "data=../input !data.tiano" "$tiano" decompress --rm -f data.tiano
name "compress --rm" 0 "" "!data data.tiano=kept.tiano" "$tiano" compress --rm data
name "decompress --rm of a stream refused" 1 "^tiano: bad.tiano: stream is shorter than its 8-byte header$" \
  "bad.tiano=bad.copy !bad" bash -c 'printf abc >bad.tiano; cp bad.tiano bad.copy; "$1" decompress --rm bad.tiano' _ "$tiano"
name "compress --rm onto a full disk" 4 "/dev/full: cannot be written" "original=../input" \
  "$tiano" compress --rm original /dev/full
name "decompress of a name without .tiano" 2 "original: the name does not end in .tiano; give OUT, or -c" \
  "!original.tiano" "$tiano" decompress original
name "decompress of .tiano alone" 2 "the name does not end in .tiano" "" "$tiano" decompress sub/.tiano
name "--rm of standard input" 2 "--rm removes IN, and standard input is no file" "" \
  bash -c '"$1" compress --rm <original >out.bin' _ "$tiano"
name "compress -c keeps FILE" 0 "" "original=../input !original.tiano" \
  bash -c '"$1" compress -c original >/dev/null' _ "$tiano"
# --rm with standard output: a pipe's reader may fail after the write, so IN is kept and nothing
# is written (the usage error comes before any reading).
"$tiano" compress -c original >piped.tiano && cp piped.tiano copy.tiano
for command in "compress --rm -c original" "compress --rm original -" "decompress --rm -c piped.tiano"; do
  name "$command" 2 "^tiano: --rm removes IN beside an output file; with standard output IN is kept" \
    "original=../input piped.tiano=copy.tiano" bash -c '"$1" $2 >written' _ "$tiano" "$command"
  [[ ! -s written ]] || fail "$command wrote standard output"
done
cd .. || exit 1

# Sizes: the output cap is checked before the output is allocated; streams that end before
# OrigSize bytes or leave bytes unused are warned of, and refused with --strict.
python3 - <<'PY'
import struct
# 44 bytes: a standard header (Size 44, Type 2, TianoSectionGuid, DataOffset 24, Attributes 1),
# then CompSize 12 and OrigSize 0xFFFFFFFF.
std = bytearray(44)
std[0:3] = (44).to_bytes(3, "little"); std[3] = 2
std[4:20] = bytes.fromhex("ad8012a31e48b64195e8127f4c984779"); std[20:22] = (24).to_bytes(2, "little")
std[22:24] = (1).to_bytes(2, "little"); std[24:28] = (12).to_bytes(4, "little")
std[28:32] = (0xFFFFFFFF).to_bytes(4, "little")
open("huge_section", "wb").write(std)
stream = open("stream", "rb").read()
comp = int.from_bytes(stream[:4], "little")
# 12 bytes claiming 1 MiB: CompSize 4, a block header, nothing after it.
open("early_end", "wb").write(struct.pack("<II", 4, 1 << 20) + bytes([0x00, 0x01, 0x00, 0x00]))
# The same 12 bytes claiming 1 GiB, and inside a section.
open("early_end_1g", "wb").write(struct.pack("<II", 4, 1 << 30) + bytes([0x00, 0x01, 0x00, 0x00]))
section = bytearray(std[:24]) + open("early_end_1g", "rb").read()
section[0:3] = len(section).to_bytes(3, "little")
open("early_end_section", "wb").write(section)
open("trailing", "wb").write(stream + b"\x00\x00\x00")                     # after CompSize
open("slack", "wb").write(struct.pack("<II", comp + 5, 500000) + stream[8:] + b"\x00" * 5)  # inside CompSize
PY
check "section claiming 4 GiB" 1 "huge_section: the section's OutputBufferSize 4294967295 exceeds the output cap of 1073741824" \
  "$tiano" section extract huge_section nope
check "--max-size -1" 2 "--max-size: '-1' is not a whole number from 0 to 4294967296" \
  "$tiano" decompress --max-size -1 stream nope
check "--max-size=5G" 2 "--max-size: '5G' is not" "$tiano" decompress --max-size=5G stream nope
check "output above --max-size" 1 "stream: OrigSize 500000 exceeds the output cap of 499999" \
  "$tiano" decompress --max-size=499999 stream nope
check "output at --max-size" 0 "" "$tiano" decompress --max-size=500000 stream /dev/null
check "stream ending early" 0 "warning: early_end: the stream ends after its 4 bytes before it produced OrigSize" \
  "$tiano" decompress early_end /dev/null
check "stream ending early, --strict" 1 "early_end: the stream ends .* \(--strict\)" \
  "$tiano" decompress --strict early_end nope
check "12 bytes claiming 1 GiB, --strict" 1 "a stream of 4 bytes produces at most 33554432 bytes from its own bits, not OrigSize 1073741824" \
  "$tiano" decompress --strict early_end_1g nope
check "a section of them, --strict" 1 "a stream of 4 bytes produces at most 33554432 bytes" \
  "$tiano" section extract --strict early_end_section nope
check "bytes after the stream" 0 "warning: trailing: 3 bytes after the stream were not used" \
  "$tiano" decompress trailing /dev/null
check "bytes after the stream, --strict" 1 "3 bytes after the stream were not used \(--strict\)" \
  "$tiano" decompress --strict trailing nope
check "bytes of CompSize not needed" 0 "warning: slack: 5 of the stream's [0-9]+ bytes \(CompSize\) were not needed" \
  "$tiano" decompress slack /dev/null
(cat section; printf 'xy') >section_trailing
check "bytes after the section" 0 "warning: section_trailing: 2 bytes after the section were not used" \
  "$tiano" section extract section_trailing /dev/null
check "bytes after the section, --strict" 1 "2 bytes after the section" \
  "$tiano" section extract --strict section_trailing nope

# Refused inputs: one line on standard error, status 1, no output file.
head -c 1000 stream >truncated
check "truncated stream" 1 "^tiano: truncated: CompSize [0-9]+ exceeds the 992 bytes after the header$" "$tiano" decompress truncated nope
head -c 1000 section >short_section
check "truncated section" 1 "^tiano: short_section: section size [0-9]+ exceeds the file's 1000 bytes$" \
  "$tiano" section extract short_section nope
# A section whose stream's first block has a bad extra set.
printf '\x23\x00\x00\x02\xad\x80\x12\xa3\x1e\x48\xb6\x41\x95\xe8\x12\x7f\x4c\x98\x47\x79\x18\x00\x01\x00\x03\x00\x00\x00\x04\x00\x00\x00\x00\x00\x09' >bad_section
check "bad stream in section" 1 "^tiano: bad_section: section rejected by TianoSectionDecode: EFI_INVALID_PARAMETER$" \
  "$tiano" section extract bad_section nope
[[ $(wc -l <err.txt) == 1 ]] || fail "a refusal took more than one line"
"$tiano" section info bad_section >/dev/null || fail "info of a section whose sizes fit"
[[ -e nope ]] && fail "a refused input left an output"
echo PASS
