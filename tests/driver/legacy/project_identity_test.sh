#!/usr/bin/env bash
# The project identity settings are refused at configure time with a message, or written as bytes.
set -euo pipefail
module="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# identifier | name | expected: "ok" or a fragment of the refusal
cases=(
  'K52|VORA_PROJECT_NAME|ok'
  'K52|123456789012345678|ok'
  'K52|1234567890123456789|name field holds at most 18'
  'K5|VORA|exactly three characters'
  'K522|VORA|exactly three characters'
  'K"2|VORA|must not hold a double quote'
  'A;B|semi;colon "q"|ok'
)
for case in "${cases[@]}"; do
  IFS='|' read -r identifier name expected <<< "$case"
  if cmake "-DProjectIdentifier=$identifier" "-DProjectName=$name" "-DOUTPUT=$work/out.h" -P "$module" \
       > "$work/log" 2>&1; then
    result=ok
  else
    result=$(tr '\n' ' ' < "$work/log" | tr -s ' ')
  fi
  if [[ "$expected" == ok && "$result" != ok ]] || [[ "$expected" != ok && "$result" != *"$expected"* ]]; then
    echo "case $case: got: $result" >&2
    exit 1
  fi
done

# The stored form of an identifier holding a semicolon, and a name with quotes, byte for byte.
grep -q 'ProjectIdentifierStored\[6\] = {0x22, 0x41, 0x3b, 0x42, 0x22, 0x00};' "$work/out.h"
grep -q 'ProjectName\[\] = {0x73, 0x65, 0x6d, 0x69, 0x3b, 0x63, 0x6f, 0x6c, 0x6f, 0x6e, 0x20, 0x22,' "$work/out.h"
echo "project identity settings checked"
