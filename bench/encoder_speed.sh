#!/bin/bash
# Encoder speed, size and peak memory of `tiano compress` (default level and --best) side by side
# with gzip -9 and xz -9 on the DXE volume of Debian's OVMF_CODE_4M.fd (whole, with its free
# space) and on /usr/bin/gdb. Needs `ovmf`, `gdb`, `gzip`, `xz-utils`, `time` and `python3`.
# Usage: bench/encoder_speed.sh [BUILD_DIR] [ROUNDS] [--no-best] [--before OLD_TIANO]
set -euo pipefail
here=$(cd "$(dirname "$0")/tiano" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/host
rounds=5
if [[ $# -gt 0 && $1 != --* ]]; then build=$1; shift; fi
if [[ $# -gt 0 && $1 != --* ]]; then rounds=$1; shift; fi
work=$root/build/encoder-bench
tiano=$build/bin/tiano

if [ ! -x "$tiano" ]; then
  cmake --preset host -S "$root" >/dev/null && cmake --build "$build" --target tiano
fi
mkdir -p "$work"
python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
import make_corpus
section = make_corpus.first_lzma_alone_stream(open(make_corpus.OVMF_CODE, "rb").read())
start = make_corpus.DXE_VOLUME_OFFSET
open(sys.argv[2], "wb").write(section[start:start + make_corpus.DXE_VOLUME_LENGTH])
' "$here" "$work/dxe_volume.fv"
cp /usr/bin/gdb "$work/gdb.elf"
python3 "$here/encoder_speed.py" "$tiano" "$rounds" "$work/runs" "$work/dxe_volume.fv" "$work/gdb.elf" "$@"
