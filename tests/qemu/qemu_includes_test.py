#!/usr/bin/env python3
"""The folders of qemu/ include along their layers: the harness and the companion each include the
firmware-side library (qemu/firmware/) and nothing of the other; the library includes neither of
them. Every quoted include of a qemu/ file is checked against that, and each file it names exists."""
import os
import re
import sys

root = sys.argv[1]
allowed = {
    "harness": ("qemu/firmware/", "qemu/harness/"),
    "companion": ("qemu/firmware/", "qemu/companion/"),
    "firmware": ("qemu/firmware/",),
}
problems = []
checked = 0
for folder, prefixes in allowed.items():
    base = os.path.join(root, "qemu", folder)
    for name in sorted(os.listdir(base)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(base, name)) as f:
            for line, include in re.findall(r'(?m)^(#include "(qemu/[^"]+)")', f.read()):
                checked += 1
                where = "qemu/%s/%s" % (folder, name)
                if not include.startswith(prefixes):
                    problems.append("%s includes %s" % (where, include))
                elif not os.path.exists(os.path.join(root, include)):
                    problems.append("%s includes %s, which does not exist" % (where, include))
if checked == 0:
    problems.append("no include of a qemu/ file was found: the layout moved")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("qemu includes: %d includes of qemu/ files, each within its layer" % checked)
