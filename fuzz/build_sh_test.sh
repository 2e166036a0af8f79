#!/usr/bin/env bash
# fuzz/build.sh run as a continuous-fuzzing service runs it: clang with the service's
# AddressSanitizer flags and libFuzzer as $LIB_FUZZING_ENGINE; then every packaged target runs
# over its unpacked seed corpus with its options. Usage: build_sh_test.sh SOURCE_DIR WORK_DIR
# (the work folder is kept between runs, so that a second run only rebuilds what changed).
set -euo pipefail
src="$1"
mkdir -p "$2"
work=$(cd "$2" && pwd)
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
export CC=clang CXX=clang++ LIB_FUZZING_ENGINE=-fsanitize=fuzzer OUT="$out" WORK="$work"
export CFLAGS="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address -fsanitize-address-use-after-scope -fsanitize=fuzzer-no-link"
export CXXFLAGS="$CFLAGS"
export FUZZ_BUILD_JOBS=${FUZZ_BUILD_JOBS:-6}
bash "$src/fuzz/build.sh" > "$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }

targets=$(cut -f1 "$work/board-platform-fuzz/fuzz_targets.tsv")
[ -n "$targets" ]
for target in $targets; do
  [ -x "$out/$target" ] || { echo "$target: not in \$OUT" >&2; exit 1; }
  grep -q '^\[libfuzzer\]$' "$out/$target.options" || { echo "$target: no options file" >&2; exit 1; }
  corpus="$work/corpus/$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  if [ -f "$out/${target}_seed_corpus.zip" ]; then
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
      "$out/${target}_seed_corpus.zip" "$corpus"
  fi
  # The options as the service passes them, then one pass over the seeds.
  options=$(sed -n 's/^\([a-z_]*\) = \(.*\)$/-\1=\2/p' "$out/$target.options")
  # shellcheck disable=SC2086
  (cd "$work" && "$out/$target" $options -runs=0 "$corpus" > "$work/$target.log" 2>&1) ||
    { echo "$target failed on its seeds:" >&2; tail -20 "$work/$target.log" >&2; exit 1; }
done
echo "fuzz/build.sh: $(wc -w <<<"$targets") targets packaged and run on their seeds"
