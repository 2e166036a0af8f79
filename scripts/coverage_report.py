#!/usr/bin/env python3
"""The coverage report of a coverage build (the coverage preset): runs every fuzz target once over
each input of its seed corpus, merges the counts the host suite, the sweeps and those runs left in
BUILD/profiles/, and writes into BUILD/report/:
  html/index.html    every source file of the project, line by line, with its branches
  driver.txt         driver/ folder by folder (lines and branches), then every uncovered driver line
and prints driver.txt. Usage: coverage_report.py --build BUILD --source SOURCE
(`cmake --workflow --preset coverage` runs it as its last step.)"""
import argparse
import collections
import os
import shutil
import subprocess
import sys


def tool(name):
    """llvm-profdata or llvm-cov of the clang that built the tree (Debian's llvm package links the
    unversioned names; a versioned one is taken when only that is installed)."""
    for candidate in (name, name + "-14", name + "-15", name + "-16"):
        if shutil.which(candidate):
            return candidate
    raise SystemExit("coverage_report: %s not found (Debian's llvm package installs it)" % name)


def has_coverage_map(path):
    """True for an ELF program compiled with -fcoverage-mapping."""
    try:
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                return False
            return b"__llvm_covmap" in f.read()
    except OSError:
        return False


def fuzz_targets(build):
    """(name, program, seed folder, max_len) of every fuzz target, as fuzz_targets.tsv lists them."""
    listing = os.path.join(build, "fuzz_targets.tsv")
    if not os.path.exists(listing):
        return []
    targets = []
    with open(listing) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4:
                targets.append((fields[0], fields[1], fields[2], int(fields[3])))
    return targets


def run_seeds(build, profiles):
    """Each fuzz target over its seeds: given files (not a corpus folder), libFuzzer runs each
    input once and exits, without fuzzing."""
    env = dict(os.environ, LLVM_PROFILE_FILE=os.path.join(profiles, "%4m.profraw"))
    programs = []
    for name, program, seeds, max_len in fuzz_targets(build):
        if not os.path.isdir(seeds):
            raise SystemExit("coverage_report: no seed corpus %s for %s" % (seeds, name))
        files = sorted(os.path.join(seeds, f) for f in os.listdir(seeds))
        files = [f for f in files if os.path.isfile(f)]
        options = ["-rss_limit_mb=2048", "-timeout=60"] + (["-max_len=%d" % max_len] if max_len else [])
        for start in range(0, len(files), 200):
            result = subprocess.run([program] + options + files[start:start + 200], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if result.returncode != 0:
                raise SystemExit("coverage_report: %s failed on its seeds:\n%s" % (name, result.stderr[-2000:]))
        print("coverage_report: %s ran its %d seeds" % (name, len(files)))
        programs.append(program)
    return programs


def parse_lcov(text, source):
    """{file under source: (line counts {line: count}, branches [(line, taken)])}."""
    files = {}
    current = None
    prefix = os.path.join(os.path.realpath(source), "")
    for line in text.splitlines():
        if line.startswith("SF:"):
            path = os.path.realpath(line[3:])
            current = None
            if path.startswith(prefix):
                current = files.setdefault(os.path.relpath(path, prefix), ({}, []))
        elif current is None:
            continue
        elif line.startswith("DA:"):
            number, count = line[3:].split(",")[:2]
            lines = current[0]
            lines[int(number)] = max(lines.get(int(number), 0), int(count))
        elif line.startswith("BRDA:"):
            number, _, _, taken = line[5:].split(",")
            current[1].append((int(number), taken not in ("-", "0")))
    return files


def percent(part, whole):
    return "%.1f %%" % (100.0 * part / whole) if whole else "-"


def driver_summary(files, source):
    """The per-folder table of driver/ and the list of its uncovered lines, as text."""
    folders = collections.OrderedDict()
    uncovered = []
    totals = [0, 0, 0, 0]
    for path in sorted(files):
        if not path.startswith("driver/"):
            continue
        lines, branches = files[path]
        folder = os.path.dirname(path)
        row = folders.setdefault(folder, [0, 0, 0, 0])
        numbers = [len(lines), sum(1 for c in lines.values() if c > 0),
                   len(branches), sum(1 for _, taken in branches if taken)]
        for i in range(4):
            row[i] += numbers[i]
            totals[i] += numbers[i]
        missed = sorted(n for n, c in lines.items() if c == 0)
        if missed:
            with open(os.path.join(source, path), errors="replace") as f:
                text = f.read().splitlines()
            for n in missed:
                uncovered.append("%s:%d: %s" % (path, n, text[n - 1].strip() if n <= len(text) else ""))
    out = ["Coverage of driver/ by the host suite, the sweeps and the fuzz seed corpora", "",
           "%-28s %26s %28s" % ("folder", "lines covered", "branches covered")]
    for folder, (lines, hit, branches, taken) in list(folders.items()) + [("driver/ (all)", totals)]:
        out.append("%-28s %7d of %6d %9s %8d of %7d %9s" % (folder, hit, lines, percent(hit, lines), taken, branches,
                                                          percent(taken, branches)))
    out += ["", "Uncovered lines (%d):" % len(uncovered)] + uncovered
    return "\n".join(out) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    a = p.parse_args()
    profiles = os.path.join(a.build, "profiles")
    report = os.path.join(a.build, "report")
    os.makedirs(profiles, exist_ok=True)
    fuzzers = run_seeds(a.build, profiles)
    raw = sorted(os.path.join(profiles, f) for f in os.listdir(profiles) if f.endswith(".profraw"))
    if not raw:
        raise SystemExit("coverage_report: no counts in %s: run the coverage test preset first" % profiles)
    merged = os.path.join(a.build, "coverage.profdata")
    subprocess.run([tool("llvm-profdata"), "merge", "-sparse", "-o", merged] + raw, check=True)
    bin_dir = os.path.join(a.build, "bin")
    objects = sorted(os.path.join(bin_dir, f) for f in os.listdir(bin_dir))
    objects = [o for o in objects + fuzzers if has_coverage_map(o)]
    arguments = ["-instr-profile=" + merged, objects[0]] + ["-object=" + o for o in objects[1:]]
    ignore = "-ignore-filename-regex=^(/usr/|%s)" % os.path.join(os.path.realpath(a.build), "")
    shutil.rmtree(report, ignore_errors=True)
    os.makedirs(report)
    subprocess.run([tool("llvm-cov"), "show", "-format=html", "-show-branches=count", "-show-line-counts-or-regions",
                    "-output-dir=" + os.path.join(report, "html"), ignore] + arguments, check=True)
    lcov = subprocess.run([tool("llvm-cov"), "export", "-format=lcov", ignore] + arguments, check=True,
                          capture_output=True, text=True).stdout
    summary = driver_summary(parse_lcov(lcov, a.source), a.source)
    with open(os.path.join(report, "driver.txt"), "w") as f:
        f.write(summary)
    sys.stdout.write(summary)
    print("coverage_report: %s and %s" % (os.path.join(report, "html", "index.html"), os.path.join(report, "driver.txt")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
