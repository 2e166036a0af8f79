#!/usr/bin/env python3
"""Encoder speed side by side: `tiano compress` (default level, and --best) against gzip -9 and
xz -9 on the same files, in interleaved rounds (every command once per round, in turn), each run
timed as a whole process by /usr/bin/time on one pinned core (the last one allowed), with its
peak resident memory. Prints per file and command the compressed size, the median wall time with
the spread (lowest..highest), MB/s of input at the median, the median CPU time (user + system,
which other processes on a shared machine disturb less) with MB/s at it, and the median peak
memory.

Usage: encoder_speed.py TIANO ROUNDS WORK_DIR FILE... [--no-best] [--before OLD_TIANO]
OLD_TIANO: another build of the tool (`OLD_TIANO compress -f [--best] IN OUT`), shown as `before`
and, unless --no-best, `before --best`."""
import os
import statistics
import subprocess
import sys


def commands(tiano, best, before):
    out = [("tiano", lambda i, o: [tiano, "compress", "-f", i, o])]
    if best:
        out.append(("tiano --best", lambda i, o: [tiano, "compress", "-f", "--best", i, o]))
    if before:
        out.append(("before", lambda i, o: [before, "compress", "-f", i, o]))
        if best:
            out.append(("before --best", lambda i, o: [before, "compress", "-f", "--best", i, o]))
    out.append(("gzip -9", lambda i, o: ["sh", "-c", 'exec gzip -9 -c "$0" >"$1"', i, o]))
    out.append(("xz -9", lambda i, o: ["sh", "-c", 'exec xz -9 -T1 -c "$0" >"$1"', i, o]))
    return out


CPU = str(max(os.sched_getaffinity(0)))


def timed(argv, work):
    report = os.path.join(work, "time.txt")
    subprocess.run(["taskset", "-c", CPU, "/usr/bin/time", "-o", report, "-f", "%e %U %S %M"] + argv, check=True)
    seconds, user, system, kib = open(report).read().split()[-4:]
    return float(seconds), float(user) + float(system), int(kib)


def main():
    args = sys.argv[1:]
    best = "--no-best" not in args
    args = [a for a in args if a != "--no-best"]
    before = None
    if "--before" in args:
        at = args.index("--before")
        before = args[at + 1]
        del args[at:at + 2]
    tiano, rounds, work, files = args[0], int(args[1]), args[2], args[3:]
    os.makedirs(work, exist_ok=True)
    runs = commands(tiano, best, before)
    print("| file | command | bytes | median s (spread) | MB/s | CPU s | MB/s at CPU s | peak MiB |")
    print("|---|---|---|---|---|---|---|---|")
    for path in files:
        size = os.path.getsize(path)
        seconds = {name: [] for name, _ in runs}
        cpu = {name: [] for name, _ in runs}
        memory = {name: [] for name, _ in runs}
        out_size = {}
        for _ in range(rounds):
            for name, argv in runs:
                out = os.path.join(work, "out")
                s, c, kib = timed(argv(path, out), work)
                seconds[name].append(s)
                cpu[name].append(c)
                memory[name].append(kib)
                out_size[name] = os.path.getsize(out)
        for name, _ in runs:
            t = statistics.median(seconds[name])
            c = statistics.median(cpu[name])
            print(f"| {os.path.basename(path)} ({size}) | {name} | {out_size[name]} | "
                  f"{t:.2f} ({min(seconds[name]):.2f}..{max(seconds[name]):.2f}) | {size / 1e6 / t:.1f} | "
                  f"{c:.2f} | {size / 1e6 / c:.1f} | {statistics.median(memory[name]) / 1024:.1f} |", flush=True)


if __name__ == "__main__":
    main()
