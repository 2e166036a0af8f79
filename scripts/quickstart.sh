#!/usr/bin/env bash
# Installs what is missing, builds the host programs, and boots the driver on the reference board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target boardsim
exec build/host/bin/boardsim run "$@"
