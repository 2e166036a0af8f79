#!/bin/bash
# A short bounded fuzz run for ctest: TARGET SEEDS WORKDIR. Fails on any finding, which is left in
# WORKDIR as crash-*, timeout-* or oom-*. FUZZ_SECONDS sets the length (30 s by default),
# FUZZ_MAX_LEN the longest input (libFuzzer's default when unset).
set -eu
target=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
exec "$target" ${FUZZ_MAX_LEN:+-max_len=$FUZZ_MAX_LEN} -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 corpus
