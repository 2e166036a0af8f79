#!/bin/bash -eu
# Builds the fuzz targets under the conventions of the public continuous-fuzzing services and
# packages them into $OUT: each target, its seed corpus as <target>_seed_corpus.zip and its
# libFuzzer options as <target>.options. Honours $CC, $CXX, $CFLAGS, $CXXFLAGS (which carry the
# sanitizers and -fsanitize=fuzzer-no-link) and $LIB_FUZZING_ENGINE (what supplies main);
# $SRC/board-platform or this script's tree is the source, $WORK (else a folder in $OUT's parent)
# the build folder. The packages of scripts/install-deps.sh must be installed.
here=$(cd "$(dirname "$0")/.." && pwd)
src=$here
if [ -n "${SRC:-}" ] && [ -f "$SRC/board-platform/CMakeLists.txt" ]; then
  src=$SRC/board-platform
fi
: "${OUT:?OUT must name the folder for the targets}" "${LIB_FUZZING_ENGINE:?}" "${CC:?}" "${CXX:?}"
build=${WORK:-$(dirname "$OUT")/work}/board-platform-fuzz
mkdir -p "$OUT" "$build"

# No build type: the flags are the service's alone.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="${CFLAGS:-}" -DCMAKE_CXX_FLAGS="${CXXFLAGS:-}" \
  -DBOARD_FUZZ=ON -DBOARD_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" >/dev/null
cmake --build "$build" --target fuzz_targets ${FUZZ_BUILD_JOBS:+-j "$FUZZ_BUILD_JOBS"}

# fuzz_targets.tsv: name, binary, seed folder, -max_len (0: libFuzzer's default).
python3 - "$build/fuzz_targets.tsv" "$OUT" <<'PY'
import os, shutil, sys, zipfile
listing, out = sys.argv[1], sys.argv[2]
for line in open(listing):
    if not line.strip():
        continue
    name, binary, seeds, max_len = line.rstrip("\n").split("\t")
    shutil.copy2(binary, os.path.join(out, name))
    files = sorted(f for f in os.listdir(seeds) if os.path.isfile(os.path.join(seeds, f))) if os.path.isdir(seeds) else []
    if files:
        with zipfile.ZipFile(os.path.join(out, name + "_seed_corpus.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            for f in files:
                z.write(os.path.join(seeds, f), f)
    # The limits of the smoke runs (fuzz/run_smoke.sh).
    with open(os.path.join(out, name + ".options"), "w") as o:
        o.write("[libfuzzer]\n")
        if max_len != "0":
            o.write("max_len = %s\n" % max_len)
        o.write("timeout = 10\nrss_limit_mb = 2048\n")
    print("%s: %d seeds" % (name, len(files)))
PY
