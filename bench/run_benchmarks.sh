#!/bin/bash
# Builds the corpus (into build/bench-corpus, not committed), runs the Tiano benchmark against
# zlib, libdeflate and xz, prints a table with ratios, then instructions per output byte of
# each decoder under callgrind. Usage: bench/run_benchmarks.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/tiano" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/host}
corpus=$root/build/bench-corpus
work=$root/build/bench-work
bench=$build/bin/tiano_bench

if [ ! -x "$bench" ]; then
  cmake --preset host -S "$root" >/dev/null && cmake --build "$build" --target tiano_bench
fi
rm -rf "$corpus" "$work" && mkdir -p "$corpus" "$work"
python3 "$here/make_corpus.py" "$corpus" /usr/share/common-licenses/GPL-3

"$bench" "$corpus" --benchmark_min_time=0.5 --benchmark_format=console \
  --benchmark_out="$work/results.json" --benchmark_out_format=json >&2

echo
echo "Instructions per output byte under callgrind (decoders)"
for file in "$corpus"/*; do
  name=$(basename "$file")
  for codec in tiano zlib libdeflate; do
    "$bench" --compress $codec "$file" "$work/$name.$codec"
    valgrind --tool=callgrind --toggle-collect='*RunDecodeOnce*' --callgrind-out-file="$work/cg.$name.$codec" \
      "$bench" --decode-once $codec "$file" "$work/$name.$codec" >/dev/null 2>&1
    ir=$(grep -E '^(summary|totals):' "$work/cg.$name.$codec" | head -1 | awk '{print $2}')
    echo "$name $codec $ir $(stat -c %s "$file")" >>"$work/callgrind.txt"
  done
done
python3 "$here/print_table.py" "$work/results.json" "$work/callgrind.txt"
