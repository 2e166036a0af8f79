#!/bin/bash
# Builds the corpus (into build/bench-corpus, not committed) and runs the Tiano benchmarks:
#  1. decoding, by tiano_decode_bench: the shipped build of the decoder against raw zlib inflate and
#     libdeflate, interleaved rounds on one pinned core, median and spread; then instructions per
#     output byte of each decoder under callgrind, counted inside the decode call only;
#  2. encoding and sizes, by tiano_bench, against zlib -9, libdeflate and xz -9;
#  3. scaling, by tiano_scaling_bench: encode and decode time against input size, 4 KiB to 64 MiB,
#     and the fixed cost of a block, pinned to one core.
# Usage: bench/run_benchmarks.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/tiano" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/host}
rounds=${2:-15}
corpus=$root/build/bench-corpus
work=$root/build/bench-work
decode_bench=$build/bin/tiano_decode_bench
bench=$build/bin/tiano_bench
scaling_bench=$build/bin/tiano_scaling_bench

if [ ! -x "$decode_bench" ] || [ ! -x "$bench" ] || [ ! -x "$scaling_bench" ]; then
  cmake --preset host -S "$root" >/dev/null &&
    cmake --build "$build" --target tiano_decode_bench tiano_bench tiano_scaling_bench
fi
rm -rf "$corpus" "$work" && mkdir -p "$corpus" "$work"
python3 "$here/make_corpus.py" "$corpus" /usr/share/common-licenses/GPL-3

echo
echo "## Decoding"
"$decode_bench" --rounds "$rounds" "$corpus"/*

echo
echo "Instructions per output byte under callgrind, inside the decode call only"
echo
echo "| file | stream | instructions | per output byte |"
echo "|---|---|---|---|"
for file in "$corpus"/*; do
  name=$(basename "$file")
  "$decode_bench" --write-streams "$work" "$file"
  for stream in zlib libdeflate tiano-ind tiano-ind-host tiano-own; do
    valgrind --tool=callgrind --toggle-collect='*RunDecodeOnce*' --callgrind-out-file="$work/cg.$name.$stream" \
      "$decode_bench" --decode-once $stream "$file" "$work/$name.$stream" >/dev/null 2>&1
    ir=$(grep -E '^(summary|totals):' "$work/cg.$name.$stream" | head -1 | awk '{print $2}')
    awk -v n="$name" -v s="$stream" -v ir="$ir" -v size="$(stat -c %s "$file")" \
      'BEGIN { printf "| %s | %s | %d | %.1f |\n", n, s, ir, ir / size }'
  done
done

echo
echo "## Encoding and sizes"
"$bench" "$corpus" --benchmark_format=console --benchmark_out="$work/results.json" --benchmark_out_format=json >&2
python3 "$here/print_table.py" "$work/results.json"

echo
echo "## Scaling"
# Distinct real files joined into a 64 MiB sample: the corpus, then large programs of the image.
sample=("$corpus"/dxe_volume_cut.fv "$corpus"/gdb.elf "$corpus"/pei_volume_cut.fv "$corpus"/text.txt)
for f in /usr/bin/qemu-system-x86_64 /usr/bin/shellcheck /usr/bin/perf /usr/bin/python3.11 /usr/bin/cppcheck; do
  if [ -f "$f" ]; then sample+=("$f"); fi
done
taskset -c "$(nproc --all | awk '{print $1 - 1}')" "$scaling_bench" "${sample[@]}"
