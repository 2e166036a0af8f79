#!/bin/bash
# fwpack's command line: exit statuses (0 done, 1 refused, 2 usage, 4 unreadable file) and no output
# file after a refusal.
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
exit $fail
