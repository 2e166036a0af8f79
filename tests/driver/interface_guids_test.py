#!/usr/bin/env python3
"""Every GUID is written once in the tree: the driver, the simulator, the real-firmware harness,
the report, the tools, the tests, the fuzz targets and the benchmarks include driver/platform/ for an
interface rather than declaring its GUID again, so a wrong value cannot hide in two copies that agree.
Nor is a GUID declared in C++ written again as registry text ({XXXXXXXX-XXXX-...}) in any other
file, C++, Python, CMake, board file or document: a script takes the text from `boardsim guids`, a
program formats the declaration. The file that declares a GUID may name its text in a comment."""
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


def text_form(fields):
    """The registry form of a GUID's fields, upper case, without braces."""
    d4 = "".join("%02X" % b for b in fields[3:])
    return "%08X-%04X-%04X-%s-%s" % (fields[0], fields[1], fields[2], d4[:4], d4[4:])


# The text of every declared GUID, and the file that declares it.
texts = {text_form(k): v[0].split(":")[0] for k, v in places.items()}
# A registry-form GUID anywhere in a line, in either case.
registry = re.compile(r"(?<![0-9A-Fa-f-])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![0-9A-Fa-f-])")
written = []
scanned = 0
for folder in folders:
    for path in sorted((root / folder).rglob("*")):
        relative = path.relative_to(root)
        if not path.is_file() or "build" in relative.parts or any(p.startswith(".") for p in relative.parts):
            continue
        try:
            text = path.read_text()
        except (UnicodeDecodeError, OSError):
            continue  # binary fixtures
        scanned += 1
        for match in registry.finditer(text):
            home = texts.get(match.group(0).upper())
            if home is not None and home != str(relative):
                line = text.count("\n", 0, match.start()) + 1
                written.append(f"{relative}:{line} writes {match.group(0)} again ({home} declares it)")
if scanned == 0:
    print(f"no files found under {root}")
    sys.exit(1)
if written:
    print("GUIDs declared in C++ written again as text (format the declaration, or ask `boardsim guids`):")
    print("  " + "\n  ".join(written))
    sys.exit(1)
print(f"{declared} GUID declarations, each value written once; none of them written again as text in {scanned} files")
