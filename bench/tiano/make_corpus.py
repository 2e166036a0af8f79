#!/usr/bin/env python3
"""Builds the decoder benchmark's corpus in DIR (not committed): Debian's OVMF images, the
firmware volume held LZMA-compressed inside OVMF.fd and that volume without its 0xFF free space,
an x86-64 ELF binary and a text file. Usage: make_corpus.py DIR TEXT_FILE"""
import lzma
import os
import shutil
import struct
import sys

OVMF_IMAGES = ["/usr/share/OVMF/OVMF_CODE_4M.fd", "/usr/share/OVMF/OVMF_VARS_4M.fd", "/usr/share/ovmf/OVMF.fd"]
ELF_BINARY = "/usr/bin/cmake"
# A run of at least this many 0xFF bytes counts as flash free space.
FREE_SPACE_RUN = 4096


def largest_lzma_alone_stream(image):
    """The largest output of an LZMA 'alone' stream (props 0x5D, 32-bit dictionary size, 64-bit
    uncompressed size) found at any offset of the image."""
    best = b""
    start = 0
    while True:
        at = image.find(b"\x5d\x00\x00", start)
        if at < 0:
            return best
        start = at + 1
        size = struct.unpack_from("<Q", image, at + 5)[0] if at + 13 <= len(image) else 0
        if not 0 < size < 1 << 28:
            continue
        try:
            out = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(image[at:])
        except lzma.LZMAError:
            continue
        if len(out) > len(best):
            best = out


def cut_free_space(volume):
    out = bytearray()
    i = 0
    while i < len(volume):
        j = i
        while j < len(volume) and volume[j] == 0xFF:
            j += 1
        if j - i >= FREE_SPACE_RUN:
            i = j
            continue
        if j > i:
            out += volume[i:j]
            i = j
            continue
        out.append(volume[i])
        i += 1
    return bytes(out)


def main():
    out_dir, text_file = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for path in OVMF_IMAGES:
        shutil.copyfile(path, os.path.join(out_dir, os.path.basename(path)))
    volume = largest_lzma_alone_stream(open("/usr/share/ovmf/OVMF.fd", "rb").read())
    open(os.path.join(out_dir, "ovmf_volume.fv"), "wb").write(volume)
    open(os.path.join(out_dir, "ovmf_volume_cut.fv"), "wb").write(cut_free_space(volume))
    shutil.copyfile(ELF_BINARY, os.path.join(out_dir, "cmake.elf"))
    shutil.copyfile(text_file, os.path.join(out_dir, "text.md"))
    for name in sorted(os.listdir(out_dir)):
        print(f"{name:24} {os.path.getsize(os.path.join(out_dir, name)):>10} bytes")


if __name__ == "__main__":
    main()
