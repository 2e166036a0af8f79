#!/usr/bin/env bash
# Builds everything (host programs and tests, the EFI images, the sanitizer build) and runs the
# whole test suite: the host suite with the real-firmware run, then the suite and the fault sweeps
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset efi >/dev/null
cmake --build --preset efi
cmake --preset host >/dev/null
cmake --build --preset host
ctest --preset host "$@"
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan
ctest --preset host-asan -LE e2e "$@"
# A short bounded run of every fuzz target (30 s each; FUZZ_SECONDS=N to change).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --test-dir build/fuzz -L fuzz -j "$(nproc)" --output-on-failure
