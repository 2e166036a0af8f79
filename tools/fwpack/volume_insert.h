// Adding firmware files to the DXE volume of an image: the volume that holds the DXE core, found
// wherever it sits (at the top, or inside firmware-volume-image and compressed sections). The
// files go into the volume's free space (pad files where a file's data alignment asks for them);
// a volume inside a section grows, when allowed, if they do not fit. Every enclosing section, file and volume
// is rewritten around the change, compressed sections re-encoded with the settings they had.
// Everything that can be checked without encoding is checked before any encoding starts.
#pragma once

#include <string>
#include <vector>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/image_tree.h"

namespace fwpack {

struct InsertOptions {
  // Let a DXE volume inside a section grow when the files do not fit in it. Not by default: a
  // firmware may place its decoded volumes at fixed addresses with fixed sizes (OVMF does, and a
  // grown DXE volume there ends the boot in an invalid-opcode exception).
  bool Grow = false;
  // Insert into an image that has a damaged volume (or a file whose checksums do not hold)
  // outside what the insertion rewrites, keeping the damaged bytes as they are.
  bool KeepDamaged = false;
};

struct InsertReport {
  std::string TargetVolume;              // where the files went, with its position
  size_t FreeBefore = 0, FreeAfter = 0;  // free bytes in that volume, as `ls` counts them
  size_t LengthBefore = 0, LengthAfter = 0;  // its length; they differ when it grew
  std::vector<std::string> Rewritten;    // each enclosing structure rewritten, innermost first
  // Files that need a GUID-defined section decoder whose GUID the DXE volume never mentions: its
  // DXE core most likely has no handler for it and will not dispatch them (OVMF and Tiano).
  // Also the damaged structures kept under KeepDamaged.
  std::vector<std::string> Warnings;
};

// The new image. Refuses (Refusal) an image without exactly one volume holding a DXE core, a
// damaged volume (unless Options.KeepDamaged, and never one on the path to the DXE volume), a
// path to it whose structures it cannot rewrite (a bad checksum, a grown section or file with
// others after it, an encoding it cannot write), a file that is malformed, holds an image for
// another machine than the DXE core's, does not fit or has a name already in that volume (or
// twice among the files).
Bytes InsertFiles(const Buffer &Image, const std::vector<Bytes> &Files, InsertReport &Report,
                  const ParseLimits &Limits = {}, const InsertOptions &Options = {});

// The files of a firmware file (.ffs) that an insertion takes: every checksum holds, every file is
// in the valid state; pad files are dropped. Refuses (Refusal) anything else, naming the file.
std::vector<FileNode> InsertableFiles(const Buffer &Data, const ParseLimits &Limits = {});

// The machine of the first PE32 or TE image among Sections (nested ones included), if any.
std::optional<uint16_t> ImageMachine(const std::vector<SectionNode> &Sections);
// "x64 (0x8664)", "IA32 (0x14C)", "AArch64 (0xAA64)", ...
std::string MachineName(uint16_t Machine);

}  // namespace fwpack
