#!/usr/bin/env python3
"""Every mutable global of the driver must live in the drvstate section, which the simulator's
loader clears before each boot. A writable object anywhere else would survive from one simulated
boot to the next, which a freshly loaded image never does; this check rejects it."""
import subprocess
import sys

# The driver's host libraries (the driver and its sections library).
table = "".join(subprocess.run(["objdump", "-t", library], check=True, capture_output=True, text=True).stdout
                for library in sys.argv[1:])
strays = []
for line in table.splitlines():
    fields = line.split()
    # objdump -t: address, flags (several columns), section, size, name
    if len(fields) < 5 or " O " not in line:
        continue
    section = next((f for f in fields if f.startswith(".") or f == "drvstate"), "")
    # .data.rel.ro holds constants that only need relocating (the hook lists), not mutable state.
    # Names starting with "__" are the compiler's and sanitizers' own (for example source locations).
    if fields[-1].startswith("__"):
        continue
    if section.startswith((".data", ".bss", ".tbss", ".tdata")) and not section.startswith(".data.rel.ro"):
        strays.append(f"{fields[-1]} in {section}")
if strays:
    print("driver globals outside the drvstate section (mark them DRIVER_STATE):")
    print("\n".join("  " + s for s in strays))
    sys.exit(1)
print("all mutable driver globals are in drvstate")
