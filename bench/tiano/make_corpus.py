#!/usr/bin/env python3
"""Builds the benchmark's corpus in DIR (not committed): the DXE and PEI firmware volumes of
Debian's OVMF_CODE_4M.fd (held LZMA-compressed in the image) with their 0xFF free space cut out,
an x86-64 ELF binary and a text file. The PEI volume is the file nothing was tuned on. Nothing in it is 0xFF free space or already-compressed data,
so no figure measures a run of one byte or stored data. Usage: make_corpus.py DIR TEXT_FILE"""
import lzma
import os
import shutil
import struct
import sys

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
ELF_BINARY = "/usr/bin/gdb"
# The DXE volume inside the decompressed LZMA section: its offset there and its length.
DXE_VOLUME_OFFSET = 0xE0090
DXE_VOLUME_LENGTH = 12 << 20
# The PEI volume, in front of it.
PEI_VOLUME_OFFSET = 0x80
PEI_VOLUME_LENGTH = 0xE0000
# A run of at least this many 0xFF bytes counts as flash free space.
FREE_SPACE_RUN = 4096


def first_lzma_alone_stream(image):
    """The output of the first LZMA 'alone' stream (props 0x5D, 32-bit dictionary size, 64-bit
    uncompressed size) of the image."""
    start = 0
    while True:
        at = image.find(b"\x5d\x00\x00", start)
        if at < 0:
            raise SystemExit("no LZMA section in " + OVMF_CODE)
        start = at + 1
        size = struct.unpack_from("<Q", image, at + 5)[0] if at + 13 <= len(image) else 0
        if not 0 < size < 1 << 28:
            continue
        try:
            return lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(image[at:])
        except lzma.LZMAError:
            continue


def cut_free_space(volume):
    out = bytearray()
    i = 0
    while i < len(volume):
        j = volume.find(b"\xff" * FREE_SPACE_RUN, i)
        if j < 0:
            out += volume[i:]
            break
        out += volume[i:j]
        i = j
        while i < len(volume) and volume[i] == 0xFF:
            i += 1
    return bytes(out)


def main():
    out_dir, text_file = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    section = first_lzma_alone_stream(open(OVMF_CODE, "rb").read())
    for name, offset, length in (("dxe_volume_cut.fv", DXE_VOLUME_OFFSET, DXE_VOLUME_LENGTH),
                                 ("pei_volume_cut.fv", PEI_VOLUME_OFFSET, PEI_VOLUME_LENGTH)):
        volume = section[offset:offset + length]
        if volume[0x28:0x2C] != b"_FVH":
            raise SystemExit("no firmware volume at offset " + hex(offset))
        open(os.path.join(out_dir, name), "wb").write(cut_free_space(volume))
    shutil.copyfile(ELF_BINARY, os.path.join(out_dir, "gdb.elf"))
    shutil.copyfile(text_file, os.path.join(out_dir, "text.txt"))
    for name in sorted(os.listdir(out_dir)):
        print(f"{name:24} {os.path.getsize(os.path.join(out_dir, name)):>10} bytes")


if __name__ == "__main__":
    main()
