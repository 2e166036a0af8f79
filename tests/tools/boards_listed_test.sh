#!/usr/bin/env bash
# boards/README.md lists exactly the board files that are there.
# Usage: boards_listed_test.sh BOARDS_DIR
set -euo pipefail
boards="$1"
listed=$(grep -oE '^\| `[^`]+\.json`' "$boards/README.md" | tr -d '|` ' | sort)
present=$(cd "$boards" && ls -- *.json | sort)
if [ "$listed" != "$present" ]; then
  echo "boards/README.md lists:"; echo "$listed"; echo "boards/ holds:"; echo "$present"
  exit 1
fi
echo "boards listed: ok"
