// The get-info and decode handlers of TianoSectionGuid sections: read the GUID-defined section
// header in its standard or extended form, test the stream's sizes against the section's data,
// and decode the stream with DecompressTianoStream.
#include "driver/sections/section_registry.h"
#include "driver/sections/tiano_decompress.h"

namespace {

// PI specification, volume 3, EFI_COMMON_SECTION_HEADER(2) and EFI_GUID_DEFINED_SECTION(2):
// a 24-bit Size of 0xFFFFFF marks the extended form, whose UINT32 ExtendedSize follows Type.
constexpr UINT32 SectionSizeMask = 0xFFFFFF;
constexpr UINT32 ExtendedSizeMarker = 0xFFFFFF;
constexpr UINTN StandardGuidOffset = 4;
constexpr UINTN StandardDataOffsetOffset = 20;
constexpr UINTN StandardAttributesOffset = 22;
constexpr UINTN ExtendedSizeOffset = 4;
constexpr UINTN ExtendedGuidOffset = 8;
constexpr UINTN ExtendedDataOffsetOffset = 24;
constexpr UINTN ExtendedAttributesOffset = 26;

// Stream header inside the data: CompSize at 0, OrigSize at 4.
constexpr UINTN CompSizeOffset = 0;
constexpr UINTN OrigSizeOffset = 4;

UINT16 Read16(const UINT8 *P) { return static_cast<UINT16>(P[0] | P[1] << 8); }

UINT32 Read32(const UINT8 *P) {
  return static_cast<UINT32>(P[0]) | static_cast<UINT32>(P[1]) << 8 | static_cast<UINT32>(P[2]) << 16 |
         static_cast<UINT32>(P[3]) << 24;
}

// The fields the handlers read, in either form; fields are read byte by byte, as a section
// in a firmware volume has no alignment the handlers may rely on.
struct TianoSectionView {
  UINT32 SectionSize;
  UINT16 DataOffset;
  UINT16 Attributes;
  bool GuidMatches;
};

TianoSectionView ReadSectionHeader(const UINT8 *Section) {
  bool Extended = (Read32(Section) & SectionSizeMask) == ExtendedSizeMarker;
  TianoSectionView View;
  View.SectionSize = Extended ? Read32(Section + ExtendedSizeOffset) : Read32(Section) & SectionSizeMask;
  const UINT8 *Guid = Section + (Extended ? ExtendedGuidOffset : StandardGuidOffset);
  View.DataOffset = Read16(Section + (Extended ? ExtendedDataOffsetOffset : StandardDataOffsetOffset));
  View.Attributes = Read16(Section + (Extended ? ExtendedAttributesOffset : StandardAttributesOffset));
  EFI_GUID Copy;
  __builtin_memcpy(&Copy, Guid, sizeof(Copy));
  View.GuidMatches = GuidEquals(Copy, TianoSectionGuid);
  return View;
}

// The size tests that make the stream safe to decode: at least the 8 header bytes of data, and
// CompSize + 8 (in 64 bits, so a CompSize near 2^32 cannot wrap) within the data.
bool StreamFitsData(const UINT8 *Section, const TianoSectionView &View) {
  UINT32 DataSize = View.DataOffset > View.SectionSize ? 0 : View.SectionSize - View.DataOffset;
  if (DataSize < TianoHeaderSize) {
    return false;
  }
  UINT64 CompSize = Read32(Section + View.DataOffset + CompSizeOffset);
  return CompSize + TianoHeaderSize <= DataSize;
}

}  // namespace

// Reports OrigSize and the scratch size; stores the attributes before the size tests, so a
// section that fails them still has its attributes reported. EFI_INVALID_PARAMETER for a null
// section, a foreign GUID (nothing written) or a stream that does not fit the data.
EFI_STATUS EFIAPI TianoSectionInfo(const VOID *InputSection, UINT32 *OutputBufferSize, UINT32 *ScratchBufferSize,
                                   UINT16 *SectionAttribute) {
  if (InputSection == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *Section = static_cast<const UINT8 *>(InputSection);
  TianoSectionView View = ReadSectionHeader(Section);
  if (!View.GuidMatches) {
    return EFI_INVALID_PARAMETER;
  }
  *SectionAttribute = View.Attributes;
  if (!StreamFitsData(Section, View)) {
    return EFI_INVALID_PARAMETER;
  }
  *ScratchBufferSize = TianoScratchSize;
  *OutputBufferSize = Read32(Section + View.DataOffset + OrigSizeOffset);
  return EFI_SUCCESS;
}

// Decodes the section's stream into *OutputBuffer (the pointer itself is left unchanged). Sets
// AuthenticationStatus to 0 once the GUID matches. Repeats the get-info size tests before
// decoding, so a caller that skipped get-info cannot make the decoder read past the section.
// With Use, reports how the stream was used (DecompressTianoStreamWithUse).
static EFI_STATUS DecodeTianoSection(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus, TianoStreamUse *Use) {
  if (InputSection == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *Section = static_cast<const UINT8 *>(InputSection);
  TianoSectionView View = ReadSectionHeader(Section);
  if (!View.GuidMatches) {
    return EFI_INVALID_PARAMETER;
  }
  *AuthenticationStatus = 0;
  if (!StreamFitsData(Section, View)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Use != nullptr) {
    return DecompressTianoStreamWithUse(Section + View.DataOffset, *OutputBuffer, ScratchBuffer, Use);
  }
  return DecompressTianoStream(Section + View.DataOffset, *OutputBuffer, ScratchBuffer);
}

EFI_STATUS EFIAPI TianoSectionDecode(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus) {
  return DecodeTianoSection(InputSection, OutputBuffer, ScratchBuffer, AuthenticationStatus, nullptr);
}

EFI_STATUS TianoSectionDecodeWithUse(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus, TianoStreamUse *Use) {
  return DecodeTianoSection(InputSection, OutputBuffer, ScratchBuffer, AuthenticationStatus, Use);
}
