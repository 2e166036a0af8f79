// Adding firmware files to the DXE volume of an image: the volume that holds the DXE core, found
// wherever it sits (at the top, or inside firmware-volume-image and compressed sections). The
// files go into the volume's free space (pad files where a file's data alignment asks for them);
// every enclosing section, file and volume is rewritten around the change, compressed sections
// re-encoded with the settings they had.
#pragma once

#include <string>
#include <vector>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/image_tree.h"

namespace fwpack {

struct InsertReport {
  std::string TargetVolume;   // where the files went, as a path of offsets
  size_t FreeBefore = 0, FreeAfter = 0;  // free bytes in that volume
  std::vector<std::string> Rewritten;    // each enclosing structure rewritten, innermost first
  // Files that need a GUID-defined section decoder whose GUID the DXE volume never mentions: its
  // DXE core most likely has no handler for it and will not dispatch them (OVMF and Tiano).
  std::vector<std::string> Warnings;
};

// The new image. Refuses (Refusal) an image without exactly one volume holding a DXE core, a path
// to it whose structures it cannot rewrite (a bad checksum, a grown section or file with others
// after it, an encoding it cannot write), a file that is malformed, does not fit or has a name
// already in that volume (or twice among the files).
Bytes InsertFiles(const Buffer &Image, const std::vector<Bytes> &Files, InsertReport &Report,
                  const ParseLimits &Limits = {});

}  // namespace fwpack
