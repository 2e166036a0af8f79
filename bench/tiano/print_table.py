#!/usr/bin/env python3
"""Prints the encoder table: per corpus file, encode MB/s of tiano and zlib -9, compressed sizes of
tiano, zlib -9 and xz -9. Usage: print_table.py RESULTS.json"""
import collections
import json
import sys

results = json.load(open(sys.argv[1]))["benchmarks"]
rate = collections.defaultdict(dict)
size = collections.defaultdict(dict)
orig = {}
for b in results:
    kind, name, codec = b["name"].split("/")[:3]
    if kind != "encode":
        continue
    rate[name][codec] = b.get("bytes_per_second", 0) / 1e6
    size[name][codec] = int(b["compressed"])
    orig[name] = int(b["original"])

print()
print("| file | bytes | encode MB/s tiano | zlib -9 | size tiano | zlib -9 | xz -9 | tiano/zlib size |")
print("|" + "---|" * 8)
for name in sorted(orig):
    e, s = rate[name], size[name]
    print(f"| {name} | {orig[name]} | {e['tiano']:.1f} | {e['zlib']:.1f} | {s['tiano']} | {s['zlib']} "
          f"| {s['xz']} | {s['tiano'] / s['zlib']:.3f} |")
