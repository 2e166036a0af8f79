#!/usr/bin/env python3
"""Every board file and section the top README shows is read by boardsim as it stands: a block that
is a whole board file as it is, a section ("devices": {...}) inside an object of its own, beside
the files the examples name (legacy-image.bin, dsdt.aml).
Usage: readme_boards_test.py BOARDSIM SOURCE_DIR DSDT.aml"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

boardsim, source, dsdt = sys.argv[1:4]
with open(os.path.join(source, "README.md")) as f:
    blocks = re.findall(r"```json\n(.*?)```", f.read(), re.S)
work = tempfile.mkdtemp()
try:
    subprocess.run([sys.executable, os.path.join(source, "boards", "make_legacy_image.py"),
                    os.path.join(work, "legacy-image.bin")], check=True, capture_output=True)
    shutil.copy(dsdt, os.path.join(work, "dsdt.aml"))
    failures = []
    for i, block in enumerate(blocks):
        path = os.path.join(work, "example%d.json" % i)
        with open(path, "w") as f:
            f.write(block if block.lstrip().startswith("{") else "{" + block + "}")
        result = subprocess.run([boardsim, "board", path], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("README example %d (%s...): %s" % (i + 1, block.strip()[:40], result.stderr.strip()))
finally:
    shutil.rmtree(work)
if not blocks or failures:
    print("\n".join(failures) or "no board examples found in README.md")
    sys.exit(1)
print("README board examples: %d read" % len(blocks))
