#!/usr/bin/env python3
"""The presets CI builds with: every configure preset compiles with warnings as errors, so that a
new warning fails CI in whichever build (gcc, clang, the EFI cross build, the sanitizers, the fuzz
targets, coverage) it appears; and the coverage workflow measures the suite, then reports.
Usage: presets_test.py SOURCE_DIR"""
import json
import os
import sys

presets = json.load(open(os.path.join(sys.argv[1], "CMakePresets.json")))
failures = []
for preset in presets["configurePresets"]:
    if preset.get("cacheVariables", {}).get("CMAKE_COMPILE_WARNING_AS_ERROR") != "ON":
        failures.append("configure preset %s does not compile with warnings as errors" % preset["name"])

configure = {p["name"]: p for p in presets["configurePresets"]}
coverage = configure.get("coverage", {}).get("cacheVariables", {})
for flag in ("-fprofile-instr-generate", "-fcoverage-mapping"):
    if flag not in coverage.get("CMAKE_CXX_FLAGS", "") or flag not in coverage.get("CMAKE_C_FLAGS", ""):
        failures.append("the coverage preset does not compile with %s" % flag)
if coverage.get("CMAKE_CXX_COMPILER") != "clang++":
    failures.append("the coverage preset is not built with clang")
tests = {p["name"]: p for p in presets["testPresets"]}
if "e2e" not in tests.get("coverage", {}).get("filter", {}).get("exclude", {}).get("label", ""):
    failures.append("the coverage test preset runs the real-firmware tests")
for name in ("coverage", "coverage-report"):
    if "LLVM_PROFILE_FILE" not in tests.get(name, {}).get("environment", {}):
        failures.append("test preset %s does not say where the counts go" % name)
workflow = {w["name"]: w for w in presets["workflowPresets"]}.get("coverage", {})
steps = [(s["type"], s["name"]) for s in workflow.get("steps", [])]
if steps != [("configure", "coverage"), ("build", "coverage"), ("test", "coverage"), ("test", "coverage-report")]:
    failures.append("the coverage workflow's steps: %s" % steps)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
