#!/usr/bin/env bash
# Builds everything (host programs and tests, the EFI images) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset efi >/dev/null
cmake --build --preset efi
ctest --preset host "$@"
