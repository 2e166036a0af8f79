#!/usr/bin/env bash
# Builds everything and runs the whole test suite, as one workflow preset per build (a workflow
# covers one build tree, so there are four, run in this order): the EFI images and their checks;
# the host programs and tests with the real-firmware run; the suite and the fault sweeps again
# under AddressSanitizer and UndefinedBehaviorSanitizer; a short run of every fuzz target (30 s
# each; FUZZ_SECONDS=N to change). Then the quick start, whose standard output must be the report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in efi host host-asan fuzz; do
  cmake --workflow --preset "$preset"
done
scripts/quickstart.sh --format json | python3 -c 'import json, sys; json.load(sys.stdin)'
echo "quick start: one JSON document on standard output"
