#!/usr/bin/env bash
# Builds everything (host programs and tests, the EFI images, the sanitizer build) and runs the
# whole test suite: the host suite with the real-firmware run, then the suite and the fault sweeps
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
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
