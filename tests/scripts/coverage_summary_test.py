#!/usr/bin/env python3
"""The coverage report's summary of driver/ from llvm-cov's lcov export, on a small fixture: lines
and branches per folder and in all, only files of driver/ counted, a line that two records give
counted once (covered if either ran it), and every uncovered line listed with its text.
Usage: coverage_summary_test.py SOURCE_DIR"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "scripts"))
import coverage_report  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with tempfile.TemporaryDirectory() as source:
    files = {
        "driver/core/a.cpp": "int a() {\n  return 1;\n}\nint b() { return 2; }\n",
        "driver/core/b.h": "inline int c() {\n  return 3;\n}\n",
        "driver/acpi/d.cpp": "void d() {\n  if (x)\n    y();\n}\n",
        "sim/e.cpp": "void e() {}\n",
    }
    for path, text in files.items():
        os.makedirs(os.path.join(source, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(source, path), "w") as f:
            f.write(text)
    lcov = "\n".join([
        "SF:%s/driver/core/a.cpp" % source, "DA:1,5", "DA:2,5", "DA:3,5", "DA:4,0", "end_of_record",
        # The header again, from another program: line 2 ran there.
        "SF:%s/driver/core/b.h" % source, "DA:1,1", "DA:2,0", "end_of_record",
        "SF:%s/driver/core/b.h" % source, "DA:2,4", "end_of_record",
        "SF:%s/driver/acpi/d.cpp" % source, "DA:1,2", "DA:2,2", "DA:3,0",
        "BRDA:2,0,0,2", "BRDA:2,0,1,0", "BRDA:2,0,2,-", "end_of_record",
        "SF:%s/sim/e.cpp" % source, "DA:1,0", "end_of_record",
        "SF:/usr/include/f.h", "DA:1,0", "end_of_record",
    ]) + "\n"
    parsed = coverage_report.parse_lcov(lcov, source)
    check(sorted(parsed) == sorted(files), "files read: %s" % sorted(parsed))
    check(parsed["driver/core/b.h"][0] == {1: 1, 2: 4}, "a header's lines: %s" % parsed["driver/core/b.h"][0])
    summary = coverage_report.driver_summary(parsed, source)
    lines = summary.splitlines()
    row = {l.split()[0]: l.split() for l in lines if l.startswith("driver/")}
    check(row.get("driver/core", [])[1:4] == ["5", "of", "6"], "driver/core lines: %s" % row.get("driver/core"))
    check(row.get("driver/acpi", [])[1:4] == ["2", "of", "3"], "driver/acpi lines: %s" % row.get("driver/acpi"))
    check(row.get("driver/acpi", [])[6:9] == ["1", "of", "3"], "driver/acpi branches: %s" % row.get("driver/acpi"))
    check(row.get("driver/", [])[2:5] == ["7", "of", "9"], "all of driver/: %s" % row.get("driver/"))
    listed = lines[lines.index("Uncovered lines (2):") + 1:] if "Uncovered lines (2):" in lines else []
    check(listed == ["driver/acpi/d.cpp:3: y();", "driver/core/a.cpp:4: int b() { return 2; }"],
          "uncovered lines: %s" % listed)
    check("sim/" not in summary and "/usr/" not in summary, "files outside driver/ in the summary")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
