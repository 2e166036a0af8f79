#!/usr/bin/env python3
"""Every GUID is written once in the C++ tree: the driver, the simulator, the real-firmware harness,
the report, the tools, the tests, the fuzz targets and the benchmarks include driver/platform/ for an
interface rather than declaring its GUID again, so a wrong value cannot hide in two copies that agree."""
import collections
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# Every top folder but the build trees.
folders = sorted(p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".") and p.name != "build")
# A GUID written as its four fields: {0x..., 0x..., 0x..., {0x.., ... eight bytes}}.
literal = re.compile(
    r"\{\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*\{((?:\s*(?:0x[0-9A-Fa-f]+|\d+)\s*,){7}\s*(?:0x[0-9A-Fa-f]+|\d+))\s*\}\s*\}"
)
declaration = re.compile(r"EFI_GUID\s+(\w+)\s*(?:=\s*)?$")

places = collections.defaultdict(list)
for folder in folders:
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(root).parts:
            continue
        text = path.read_text()
        for match in literal.finditer(text):
            # Only declarations count: the name in front of the literal says what it is.
            before = text[: match.start()].rstrip().splitlines()[-1] if text[: match.start()].strip() else ""
            name = declaration.search(before)
            if name is None:
                continue
            fields = [int(v, 0) for v in match.groups()[:3]] + [int(v, 0) for v in match.group(4).split(",")]
            line = text.count("\n", 0, match.start()) + 1
            places[tuple(fields)].append(f"{path.relative_to(root)}:{line} {name.group(1)}")

declared = sum(len(v) for v in places.values())
if declared == 0:
    print(f"no GUID declarations found under {root}")
    sys.exit(1)
twice = {k: v for k, v in places.items() if len(v) > 1}
if twice:
    print("GUIDs declared in more than one place (include the driver/platform header instead):")
    for where in twice.values():
        print("  " + "\n    ".join(where))
    sys.exit(1)
print(f"{declared} GUID declarations, each value written once")
