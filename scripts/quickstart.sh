#!/usr/bin/env bash
# Installs what is missing, builds the host programs, and boots the driver on the reference board.
# Standard output is the report alone (so --format json gives one JSON document); what the
# installation and the build print goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset host >/dev/null
cmake --build --preset host --target programs >&2
exec build/host/bin/boardsim run "$@"
