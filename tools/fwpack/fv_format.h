// Layouts and values of firmware volumes, firmware files and their sections (PI, volume 3),
// as byte offsets: the tool reads and writes them with byte_io, never through packed records.
#pragma once

#include <cstdint>

#include "tools/fwpack/guid.h"

namespace fwpack {

// EFI_FIRMWARE_VOLUME_HEADER: ZeroVector[16], FileSystemGuid, FvLength (UINT64), Signature "_FVH",
// Attributes (UINT32), HeaderLength (UINT16), Checksum (UINT16), ExtHeaderOffset (UINT16),
// Reserved (UINT8), Revision (UINT8), then the block map: {NumBlocks, Length} pairs up to {0, 0}.
namespace volume {
constexpr unsigned FileSystemGuid = 16, FvLength = 32, Signature = 40, Attributes = 44, HeaderLength = 48,
                   Checksum = 50, ExtHeaderOffset = 52, Revision = 55, BlockMap = 56;
constexpr uint32_t SignatureValue = 0x4856465F;  // "_FVH"
constexpr uint32_t ErasePolarity = 0x00000800;   // EFI_FVB2_ERASE_POLARITY
constexpr unsigned AlignmentShift = 16;           // EFI_FVB2_ALIGNMENT: bits 16..20 hold log2
constexpr uint32_t AlignmentMask = 0x001F0000;
constexpr unsigned MinimumHeader = 56 + 8;        // header with a block map of one entry and its end
// EFI_FIRMWARE_VOLUME_EXT_HEADER: FvName, ExtHeaderSize (UINT32).
constexpr unsigned ExtHeaderMinimum = 20;
}  // namespace volume

// EFI_FFS_FILE_HEADER: Name, IntegrityCheck.Header, IntegrityCheck.File, Type, Attributes,
// Size[3], State; EFI_FFS_FILE_HEADER2 adds ExtendedSize (UINT64) with Size[3] = 0.
namespace file {
constexpr unsigned HeaderChecksum = 16, DataChecksum = 17, Type = 18, Attributes = 19, Size = 20, State = 23,
                   ExtendedSize = 24;
constexpr unsigned HeaderSize = 24, LargeHeaderSize = 32;
constexpr unsigned FileAlignment = 8;  // every file header starts 8-byte aligned in its volume

constexpr uint8_t AttribLargeFile = 0x01;       // FFS_ATTRIB_LARGE_FILE
constexpr uint8_t AttribDataAlignment2 = 0x02;  // FFS_ATTRIB_DATA_ALIGNMENT_2
constexpr uint8_t AttribFixed = 0x04;           // FFS_ATTRIB_FIXED
constexpr uint8_t AttribDataAlignment = 0x38;   // FFS_ATTRIB_DATA_ALIGNMENT
constexpr uint8_t AttribChecksum = 0x40;        // FFS_ATTRIB_CHECKSUM
constexpr uint8_t FixedChecksum = 0xAA;         // FFS_FIXED_CHECKSUM: data checksum of a file without one

// State bits as written with erase polarity 0 (inverted in a volume that erases to 0xFF).
constexpr uint8_t StateHeaderConstruction = 0x01, StateHeaderValid = 0x02, StateDataValid = 0x04,
                  StateMarkedForUpdate = 0x08, StateDeleted = 0x10, StateHeaderInvalid = 0x20;

constexpr uint8_t TypeRaw = 0x01, TypeFreeform = 0x02, TypeSecurityCore = 0x03, TypePeiCore = 0x04,
                  TypeDxeCore = 0x05, TypePeim = 0x06, TypeDriver = 0x07, TypeCombinedPeimDriver = 0x08,
                  TypeApplication = 0x09, TypeMm = 0x0A, TypeFirmwareVolumeImage = 0x0B, TypePad = 0xF0;
}  // namespace file

// EFI_COMMON_SECTION_HEADER: Size[3], Type; EFI_COMMON_SECTION_HEADER2 adds ExtendedSize (UINT32)
// with Size[3] = 0xFFFFFF. Every section header starts 4-byte aligned in its stream.
namespace section {
constexpr unsigned HeaderSize = 4, LargeHeaderSize = 8, StreamAlignment = 4;
constexpr uint32_t LargeSizeMarker = 0xFFFFFF;

constexpr uint8_t TypeCompression = 0x01, TypeGuidDefined = 0x02, TypeDisposable = 0x03, TypePe32 = 0x10,
                  TypePic = 0x11, TypeTe = 0x12, TypeDxeDepex = 0x13, TypeVersion = 0x14, TypeUserInterface = 0x15,
                  TypeCompatibility16 = 0x16, TypeFirmwareVolumeImage = 0x17, TypeFreeformSubtypeGuid = 0x18,
                  TypeRaw = 0x19, TypePeiDepex = 0x1B, TypeMmDepex = 0x1C;

// EFI_GUID_DEFINED_SECTION after the common header: SectionDefinitionGuid, DataOffset (UINT16),
// Attributes (UINT16).
constexpr unsigned GuidedFields = 20;
constexpr uint16_t GuidedProcessingRequired = 0x01;  // EFI_GUIDED_SECTION_PROCESSING_REQUIRED
constexpr uint16_t GuidedAuthStatusValid = 0x02;     // EFI_GUIDED_SECTION_AUTH_STATUS_VALID
// EFI_COMPRESSION_SECTION after the common header: UncompressedLength (UINT32), CompressionType.
constexpr unsigned CompressionFields = 5;
constexpr uint8_t NotCompressed = 0x00, StandardCompression = 0x01;
}  // namespace section

// EFI_FIRMWARE_FILE_SYSTEM2_GUID and EFI_FIRMWARE_FILE_SYSTEM3_GUID (the latter allows large files).
const Guid &FileSystem2Guid();
const Guid &FileSystem3Guid();
// GUID-defined section encodings this tool decodes and writes.
const Guid &LzmaSectionGuid();
const Guid &TianoSectionGuid();

// Bytes of alignment a file's attributes ask of its data (1 when none).
uint32_t FileDataAlignment(uint8_t Attributes);
// The attribute bits for an alignment of Bytes (a power of two up to 16 MiB); throws Refusal otherwise.
uint8_t AlignmentAttributes(uint32_t Bytes);

const char *FileTypeName(uint8_t Type);
const char *SectionTypeName(uint8_t Type);

}  // namespace fwpack
