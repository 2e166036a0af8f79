#!/usr/bin/env bash
# cmake --install of the host build into a fresh prefix: the programs run from there, the EFI
# image, the example boards and the READMEs are in place. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for file in bin/boardsim bin/tiano bin/fwpack share/board-platform/BoardPlatformDxe.efi \
            share/board-platform/boards/README.md share/board-platform/boards/ovmf-profile.json \
            share/board-platform/boards/legacy-image.json share/board-platform/boards/legacy-image.bin \
            share/doc/BoardPlatform/README.md share/doc/BoardPlatform/tools/README.md \
            share/doc/BoardPlatform/tools/tiano/README.md share/doc/BoardPlatform/boards/README.md; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$prefix/bin/boardsim" ] && [ -x "$prefix/bin/tiano" ]
# The installed programs work without the build tree.
cd "$prefix"
bin/boardsim --version | grep -Eq '^boardsim [0-9]+\.[0-9]+\.[0-9]+$'
bin/boardsim run share/board-platform/boards/ovmf-profile.json > report.txt
grep -q 'Invariant violations: none' report.txt
# The board whose F segment is an image file finds it beside itself.
bin/boardsim run share/board-platform/boards/legacy-image.json > legacy.txt
grep -q 'Invariant violations: none' legacy.txt
bin/tiano compress -c report.txt | bin/tiano decompress | cmp -s - report.txt
echo "install: ok"
