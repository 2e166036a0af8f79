#!/usr/bin/env python3
"""Writes the 64 KiB legacy BIOS image that boards/legacy-image.json places in the F segment
(index 0 = physical 0xF0000): erased flash (0xFF) with the image signature "$VOR" at 0xFE83C, the
"$BV#" record at 0xFE832, a blank name field at 0xFE082, an "ODD$" record at 0xFC310 and the reset
vector. Usage: make_legacy_image.py OUT.bin (the host build writes boards/legacy-image.bin with it)"""
import os
import sys

BASE = 0xF0000
image = bytearray(b"\xff" * 0x10000)


def put(address, data):
    image[address - BASE:address - BASE + len(data)] = data


put(0xFE832, b"$BV#")
put(0xFE836, b"\x00" * 6)          # check byte and identifier places, still blank
put(0xFE83C, b"$VOR")
put(0xFE082, b" " * 19)            # project name field
put(0xFC310, b"ODD$" + bytes(range(0x10, 0x10 + 0x1C)))  # the descriptor with recognisable filler
put(0xFFFF0, b"\xea\x5b\xe0\x00\xf0" + b"12/22/26\x00\xfc\x00")

# Written beside OUT and renamed over it: the build trees write boards/legacy-image.bin each, and a
# boot reading it meanwhile sees the whole old image or the whole new one.
temporary = "%s.tmp-%d" % (sys.argv[1], os.getpid())
with open(temporary, "wb") as out:
    out.write(image)
os.replace(temporary, sys.argv[1])
