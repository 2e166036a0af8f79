// GUID-defined section headers written and bounds-checked the way a firmware volume holds them
// (PI specification, volume 3: EFI_COMMON_SECTION_HEADER(2), EFI_GUID_DEFINED_SECTION(2)).
#include "tools/tiano/section_file.h"

#include <cstring>
#include <stdexcept>

#include "driver/sections/section_registry.h"

namespace tiano {
namespace {

// Appends the low Bytes bytes of Value, least significant first, and drops higher bits: 0x123456
// in 3 bytes becomes 56 34 12.
void Put(std::vector<uint8_t> &Out, uint64_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) {
    Out.push_back(static_cast<uint8_t>(Value >> (8 * I)));
  }
}

uint32_t Get(const std::vector<uint8_t> &In, size_t At, int Bytes) {
  uint32_t V = 0;
  for (int I = 0; I < Bytes; ++I) {
    // The cast comes before the shift so that a top byte of 0x80 or more does not overflow a
    // signed int.
    V |= static_cast<uint32_t>(In[At + I]) << (8 * I);
  }
  return V;
}

}  // namespace

std::vector<uint8_t> WrapTianoSection(const std::vector<uint8_t> &Stream, bool Extended) {
  uint64_t Total = StandardHeaderSize + Stream.size();
  // A total equal to the marker must switch form too, as a reader would take it for the extended
  // header. A stream of 0xFFFFE6 bytes still fits the standard form with size 0xFFFFFE; one byte
  // more does not.
  if (Total >= ExtendedSizeMarker) {
    Extended = true;
  }
  if (Extended) {
    // The longer header counts in the size, so the total is computed again before the 32-bit limit
    // is tested.
    Total = ExtendedHeaderSize + Stream.size();
  }
  if (Total > 0xFFFFFFFFu) {
    throw std::length_error("section of 4 GiB or more");
  }
  std::vector<uint8_t> Out;
  Put(Out, Extended ? ExtendedSizeMarker : Total, 3);  // Size
  Put(Out, SectionTypeGuidDefined, 1);                  // Type
  if (Extended) {
    Put(Out, Total, 4);                                 // ExtendedSize
  }
  uint8_t Guid[16];
  std::memcpy(Guid, &TianoSectionGuid, 16);
  Out.insert(Out.end(), Guid, Guid + 16);               // SectionDefinitionGuid
  Put(Out, Extended ? ExtendedHeaderSize : StandardHeaderSize, 2);  // DataOffset
  Put(Out, GuidedSectionProcessingRequired, 2);         // Attributes
  Out.insert(Out.end(), Stream.begin(), Stream.end());
  return Out;
}

// Lengths are tested before the fields they cover are read. Bytes after the section are accepted
// here.
std::string CheckSectionBounds(const std::vector<uint8_t> &File) {
  if (File.size() < StandardHeaderSize) {
    return "file is shorter than a section header";
  }
  bool Extended = (Get(File, 0, 3)) == ExtendedSizeMarker;
  if (Extended && File.size() < ExtendedHeaderSize) {
    return "file is shorter than an extended section header";
  }
  uint64_t Size = Extended ? Get(File, 4, 4) : Get(File, 0, 3);
  if (Size > File.size()) {
    return "section size " + std::to_string(Size) + " exceeds the file's " + std::to_string(File.size()) + " bytes";
  }
  return {};
}

SectionExtent ReadSectionExtent(const std::vector<uint8_t> &File) {
  bool Extended = Get(File, 0, 3) == ExtendedSizeMarker;
  // DataOffset follows the 16-byte GUID, so the extra 4-byte size field moves it from 20 to 24.
  return Extended ? SectionExtent{Get(File, 4, 4), Get(File, 24, 2)} : SectionExtent{Get(File, 0, 3), Get(File, 20, 2)};
}

}  // namespace tiano
