// Small crafted images for the fwpack tests: volumes with chosen files, and an image shaped like
// OVMF's (an outer volume whose one file holds an LZMA section around the PEI and DXE volumes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/guid.h"

namespace fwpack::test {

// A firmware volume of Length bytes, FFS2, erasing to 0xFF (or 0x00), aligned to 2^AlignmentLog2,
// holding Files one after another (each 8-byte aligned) from its header.
Bytes MakeVolume(const std::vector<Bytes> &Files, size_t Length, unsigned AlignmentLog2 = 4,
                 bool ErasesToOnes = true);
// A sectioned file of Type with one RAW section of Payload bytes, its state as such a volume stores it.
Bytes MakeRawFile(const std::string &Guid, uint8_t Type, size_t Payload = 16, bool ErasesToOnes = true);
// A DXE volume (a DXE core and a driver), inside an FV-image section, inside an LZMA section
// (lc=3 lp=0 pb=2, 16 MiB dictionary), inside the one file of an outer volume of OuterLength bytes.
// The payload: the PEI volume's FV-image section at 0 (its volume at payload offset 4), the DXE
// volume's at 0x1004 (its volume at 0x1008, the DXE core at 0x1050). ChangeDxe, if given, edits
// the DXE volume before it is compressed.
Bytes MakeOvmfLikeImage(size_t DxeLength = 64 * 1024, size_t OuterLength = 32 * 1024,
                        const std::function<void(Bytes &)> &ChangeDxe = nullptr);
// The smallest PE32+ image headers of a boot-service driver, for Machine (x64 by default).
Bytes MakeTinyDriverImage(uint16_t Subsystem = 11, uint16_t Machine = 0x8664);
// A DRIVER file named Guid holding a PE32 section of MakeTinyDriverImage(11, Machine) padded to
// ImageBytes, as a volume erasing to 0xFF stores it.
Bytes MakeDriverFileFor(uint16_t Machine, const std::string &Guid, size_t ImageBytes = 0);
// Recomputes the 16-bit header checksum of the volume at Offset of Image.
void ResealVolumeHeader(Bytes &Image, size_t Offset);

}  // namespace fwpack::test
