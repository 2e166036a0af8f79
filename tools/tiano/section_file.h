// Building GUID-defined sections of TianoSectionGuid around a compressed stream, and checking
// that a file holds the whole section its header announces before a handler reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiano {

// PI specification, volume 3: EFI_SECTION_GUID_DEFINED.
constexpr uint8_t SectionTypeGuidDefined = 0x02;
// EFI_GUIDED_SECTION_PROCESSING_REQUIRED: the data must be decoded before use.
constexpr uint16_t GuidedSectionProcessingRequired = 0x01;
constexpr uint32_t StandardHeaderSize = 24;  // EFI_GUID_DEFINED_SECTION
constexpr uint32_t ExtendedHeaderSize = 28;  // EFI_GUID_DEFINED_SECTION2
constexpr uint32_t ExtendedSizeMarker = 0xFFFFFF;

// The section around Stream: standard form unless Extended is asked for or the section would
// reach 0xFFFFFF bytes. Type 0x02, DataOffset = header size, Attributes 0x01.
std::vector<uint8_t> WrapTianoSection(const std::vector<uint8_t> &Stream, bool Extended);

// Empty when File holds the whole header and the whole section; otherwise the reason.
std::string CheckSectionBounds(const std::vector<uint8_t> &File);

// Where a section's parts lie, read from a header that CheckSectionBounds accepted.
struct SectionExtent {
  uint64_t Size;        // Size, or ExtendedSize of the extended form
  uint32_t DataOffset;  // DataOffset as the header gives it
};
SectionExtent ReadSectionExtent(const std::vector<uint8_t> &File);

}  // namespace tiano
