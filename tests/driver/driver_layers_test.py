#!/usr/bin/env python3
"""The driver's layers: driver/platform/ (the interfaces, the service record and the access layer)
includes nothing above it, and the feature folders meet only in core's hook lists, so no feature
includes another feature's headers. Both core and the features include platform freely."""
import pathlib
import re
import sys

driver = pathlib.Path(sys.argv[1])
# Headers the build writes (the build's settings), which any layer may include.
generated = {p.name for p in pathlib.Path(sys.argv[2]).glob("*.h")}
features = ("acpi", "devices", "legacy", "sections", "setup")
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
# The only system headers the freestanding driver may use.
system_headers = {"stddef.h", "stdint.h"}


def includes(path):
    return include.findall(path.read_text())


def allowed_folders(folder):
    if folder == "platform":
        return {"platform"}
    return {folder, "platform", "core"}


faults = []
checked = 0
for path in sorted(driver.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    folder = path.relative_to(driver).parts[0]
    if folder != "platform" and folder not in features:
        continue
    checked += 1
    for kind, name in includes(path):
        where = path.relative_to(driver.parent)
        if kind == "<":
            if name not in system_headers:
                faults.append(f"{where}: <{name}> is not freestanding")
            continue
        if name in generated:
            continue
        parts = name.split("/")
        if parts[0] != "driver" or len(parts) < 3 or parts[1] not in allowed_folders(folder):
            faults.append(f"{where}: includes {name}")

if checked == 0:
    print(f"no driver sources under {driver}")
    sys.exit(1)
if faults:
    print("includes across the driver's layers (platform includes only platform; a feature includes")
    print("only its own folder, platform and core):")
    print("\n".join("  " + f for f in faults))
    sys.exit(1)
print(f"{checked} files of platform and the features include nothing above their layer")
