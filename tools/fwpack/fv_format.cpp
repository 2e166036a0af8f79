#include "tools/fwpack/fv_format.h"

#include "driver/platform/section_extraction_handlers.h"
#include "tools/fwpack/byte_io.h"

namespace fwpack {

namespace {
// The optional is dereferenced without a test, so Text has to be a literal that ParseGuid accepts.
Guid Known(const char *Text) { return *ParseGuid(Text); }
}  // namespace

const Guid &FileSystem2Guid() {
  static const Guid G = Known("8C8CE578-8A3D-4F1C-9935-896185C32DD3");
  return G;
}
const Guid &FileSystem3Guid() {
  static const Guid G = Known("5473C07A-3DCB-4DCA-BD6F-1E9689E7349A");
  return G;
}
const Guid &LzmaSectionGuid() {
  static const Guid G = Known("EE4E5898-3914-4259-9D6E-DC7BD79403CF");
  return G;
}
const Guid &TianoSectionGuid() {
  static const Guid G = ::TianoSectionGuid;  // the driver's own
  return G;
}

uint32_t FileDataAlignment(uint8_t Attributes) {
  static const uint32_t Low[8] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
  // Bits 3..5 are the index: 0x28 gives 5 and so 4096, while 0x2A, with AttribDataAlignment2 also
  // set, gives 131072 << 5, which is 4 MiB.
  unsigned Index = (Attributes & file::AttribDataAlignment) >> 3;
  if (Attributes & file::AttribDataAlignment2) {
    return 131072u << Index;  // 128 KiB .. 16 MiB
  }
  return Low[Index];
}

uint8_t AlignmentAttributes(uint32_t Bytes) {
  // Tries the 16 encodings, the small alignments first: 1 matches at once with 0, 4096 matches at
  // Index 5 with 0x28, and 131072 matches in the second round with 0x02.
  for (unsigned Wide = 0; Wide < 2; ++Wide) {
    for (uint8_t Index = 0; Index < 8; ++Index) {
      uint8_t Attributes = static_cast<uint8_t>(Index << 3 | (Wide ? file::AttribDataAlignment2 : 0));
      if (FileDataAlignment(Attributes) == Bytes) {
        return Attributes;
      }
    }
  }
  // These have no encoding of their own, so the search misses them. The 0 returned reads back
  // through FileDataAlignment as 1, not as the value asked for.
  if (Bytes == 2 || Bytes == 4 || Bytes == 8) {
    return 0;  // every file's data is 8-byte aligned already
  }
  throw Refusal("alignment " + std::to_string(Bytes) +
                " is not one a file can ask for (1, 8, 16, 128, 512, 1K, 4K, 32K, 64K, 128K .. 16M)");
}

const char *FileTypeName(uint8_t Type) {
  switch (Type) {
    case file::TypeRaw: return "RAW";
    case file::TypeFreeform: return "FREEFORM";
    case file::TypeSecurityCore: return "SECURITY_CORE";
    case file::TypePeiCore: return "PEI_CORE";
    case file::TypeDxeCore: return "DXE_CORE";
    case file::TypePeim: return "PEIM";
    case file::TypeDriver: return "DRIVER";
    case file::TypeCombinedPeimDriver: return "COMBINED_PEIM_DRIVER";
    case file::TypeApplication: return "APPLICATION";
    case file::TypeMm: return "MM";
    case file::TypeFirmwareVolumeImage: return "FIRMWARE_VOLUME_IMAGE";
    case 0x0C: return "COMBINED_MM_DXE";
    case 0x0D: return "MM_CORE";
    case 0x0E: return "MM_STANDALONE";
    case 0x0F: return "MM_CORE_STANDALONE";
    case file::TypePad: return "PAD";
    default: return "OTHER";
  }
}

const char *SectionTypeName(uint8_t Type) {
  switch (Type) {
    case section::TypeCompression: return "COMPRESSION";
    case section::TypeGuidDefined: return "GUID_DEFINED";
    case section::TypeDisposable: return "DISPOSABLE";
    case section::TypePe32: return "PE32";
    case section::TypePic: return "PIC";
    case section::TypeTe: return "TE";
    case section::TypeDxeDepex: return "DXE_DEPEX";
    case section::TypeVersion: return "VERSION";
    case section::TypeUserInterface: return "USER_INTERFACE";
    case section::TypeCompatibility16: return "COMPATIBILITY16";
    case section::TypeFirmwareVolumeImage: return "FIRMWARE_VOLUME_IMAGE";
    case section::TypeFreeformSubtypeGuid: return "FREEFORM_SUBTYPE_GUID";
    case section::TypeRaw: return "RAW";
    case section::TypePeiDepex: return "PEI_DEPEX";
    case section::TypeMmDepex: return "MM_DEPEX";
    default: return "OTHER";
  }
}

}  // namespace fwpack
