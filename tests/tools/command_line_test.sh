#!/usr/bin/env bash
# The command line every program of tools/ shares, tried on each program and on each of its
# commands: help and version on standard output with status 0, wrong arguments named with
# status 2, and a report that cannot be written failing with status 4.
# Usage: command_line_test.sh PROGRAM...
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# expect STATUS STDOUT STDERR COMMAND...: the status, and an extended regular expression that a
# line of each stream matches ("" for a stream that must stay empty).
expect() {
  local status=$1 out=$2 err=$3; shift 3
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local got=$?
  [[ $got == "$status" ]] || fail "$*: status $got, not $status; stderr: $(cat "$work/err")"
  for stream in out err; do
    local want=$out
    [[ $stream == err ]] && want=$err
    if [[ -z $want ]]; then
      [[ ! -s "$work/$stream" ]] || fail "$*: std$stream not empty: $(head -3 "$work/$stream")"
    else
      grep -Eq -- "$want" "$work/$stream" || fail "$*: std$stream lacks '$want': $(head -3 "$work/$stream")"
    fi
  done
}

# The flags of a command (options its --help shows with no value), but --help and --version.
flags_of() {
  "$@" --help | sed -nE 's/^  (-[a-zA-Z],)?(--[a-z][a-z-]*)  .*/\2/p' | grep -vE '^--(help|version)$'
}

# A flag given a value (--flag=VALUE) is a usage error that names it, as CLI11 alone would take
# "--trace=yes" for --trace.
refuse_flag_values() {
  local path="$*"
  for flag in $(flags_of "$@"); do
    expect 2 "" "^${1##*/}: $flag takes no value: $flag=yes" "$@" "$flag=yes"
    expect 2 "" "^Run '${path##*/} --help' for usage" "$@" "$flag=1"
  done
}

# A help that says one thing: no argument marked REQUIRED whose description tells what happens
# without it, and no validator's own text glued to a value's name ("--format text|json:{text,json}").
true_help() {
  local text
  text=$("$@" --help)
  ! grep -E 'REQUIRED .*[Ww]ithout it' <<<"$text" || fail "$* --help: a REQUIRED argument described as optional"
  ! grep -E '^  -[^ ]* [^ ]*:[{[]' <<<"$text" || fail "$* --help: a value's name with the validator's text"
}

for program in "$@"; do
  name=$(basename "$program")
  expect 0 "^Usage: $name" "" "$program" --help
  expect 0 "^Usage: $name" "" "$program" -h
  expect 0 "^$name [0-9]+\.[0-9]+\.[0-9]+$" "" "$program" --version
  expect 2 "" "^$name: A subcommand is required" "$program"
  expect 2 "" "^$name: 'no-such-command' is not a command of $name" "$program" no-such-command
  expect 2 "" "^$name: The following argument was not expected: --no-such-option" "$program" --no-such-option
  expect 2 "" "^Run '$name --help' for usage" "$program" --no-such-option
  # Every command and command group, one level down and two.
  for command in $("$program" --help | awk '/^Subcommands:/ {on = 1; next} on && /^  [a-z]/ {print $1}'); do
    expect 0 "^Usage: $name $command" "" "$program" "$command" --help
    expect 2 "" "--no-such-option" "$program" "$command" --no-such-option
    expect 2 "" "^Run '$name $command --help' for usage" "$program" "$command" --no-such-option
    refuse_flag_values "$program" "$command"
    true_help "$program" "$command"
    for sub in $("$program" "$command" --help | awk '/^Subcommands:/ {on = 1; next} on && /^  [a-z]/ {print $1}'); do
      expect 0 "^Usage: $name $command $sub" "" "$program" "$command" "$sub" --help
      expect 2 "" "^Run '$name $command $sub --help' for usage" "$program" "$command" "$sub" --no-such-option
      refuse_flag_values "$program" "$command" "$sub"
      true_help "$program" "$command" "$sub"
    done
  done
  # Help that cannot be written is a failed run.
  expect 4 "" "^$name: standard output: cannot be written: No space left on device" \
    bash -c '"$1" --help >/dev/full' _ "$program"
done
echo "command line of $#: ok"
