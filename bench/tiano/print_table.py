#!/usr/bin/env python3
"""Prints the benchmark table: per corpus file, decode MB/s of tiano, zlib and libdeflate and
tiano/zlib ratio, callgrind instructions per output byte, encode MB/s, compressed sizes of
tiano, zlib -9 and xz -9. Usage: print_table.py RESULTS.json CALLGRIND.txt"""
import collections
import json
import sys

results = json.load(open(sys.argv[1]))["benchmarks"]
rate = collections.defaultdict(dict)
size = collections.defaultdict(dict)
orig = {}
for b in results:
    kind, name, codec = b["name"].split("/")[:3]
    rate[(kind, name)][codec] = b.get("bytes_per_second", 0) / 1e6
    if kind == "encode":
        size[name][codec] = int(b["compressed"])
    orig[name] = int(b["original"])
ir = collections.defaultdict(dict)
for line in open(sys.argv[2]):
    name, codec, count, original = line.split()
    ir[name][codec] = int(count) / int(original)

print()
print("| file | bytes | decode MB/s tiano | zlib | libdeflate | tiano/zlib | Ir/B tiano | zlib | libdeflate "
      "| encode MB/s tiano | zlib -9 | size tiano | zlib -9 | xz -9 | tiano/zlib size |")
print("|" + "---|" * 15)
for name in sorted(orig):
    d, e, s, i = rate[("decode", name)], rate[("encode", name)], size[name], ir[name]
    print(f"| {name} | {orig[name]} | {d['tiano']:.0f} | {d['zlib']:.0f} | {d['libdeflate']:.0f} "
          f"| {d['tiano'] / d['zlib']:.2f} | {i.get('tiano', 0):.1f} | {i.get('zlib', 0):.1f} "
          f"| {i.get('libdeflate', 0):.1f} | {e['tiano']:.1f} | {e['zlib']:.1f} | {s['tiano']} | {s['zlib']} "
          f"| {s['xz']} | {s['tiano'] / s['zlib']:.3f} |")
