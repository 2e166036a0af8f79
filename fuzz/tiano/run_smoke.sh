#!/bin/bash
# Short bounded fuzz run for ctest: TARGET SEEDS WORKDIR. Fails on any finding.
set -eu
target=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
exec "$target" -max_total_time="${TIANO_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 corpus
