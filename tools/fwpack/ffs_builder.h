// Writing sections and firmware files: headers in their standard or large form, the 4-byte
// alignment of sections in a stream, header and data checksums, and the file state as a volume
// of the given erase polarity stores it.
#pragma once

#include <string>
#include <vector>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/guid.h"

namespace fwpack {

// A leaf section: common header (EFI_COMMON_SECTION_HEADER2 when 4 + Body reaches 0xFFFFFF) and Body.
Bytes MakeSection(uint8_t Type, const Bytes &Body);
// An EFI_GUID_DEFINED_SECTION(2) around Data, with DataOffset = its header size.
Bytes MakeGuidedSection(const Guid &Definition, uint16_t Attributes, const Bytes &Data);
// USER_INTERFACE: the name as UCS-2 with its terminating null.
Bytes MakeUserInterfaceSection(const std::string &Name);
// VERSION: BuildNumber, then the text as UCS-2 with its terminating null.
Bytes MakeVersionSection(uint16_t BuildNumber, const std::string &Text);
// Sections one after another, each starting 4-byte aligned from the stream's start (zero fill).
Bytes SectionStream(const std::vector<Bytes> &Sections);

struct FileSpec {
  Guid Name;
  uint8_t Type = 0;
  uint8_t Attributes = 0;  // alignment and FFS_ATTRIB_CHECKSUM; the large-file bit is set as needed
  bool ErasesToOnes = true;
  bool AllowLarge = true;  // false inside a volume whose file system has no large files
};
// The file: header (EFI_FFS_FILE_HEADER2 when it would reach 0xFFFFFF bytes) and Data, checksummed,
// in state "data valid".
Bytes MakeFile(const FileSpec &Spec, const Bytes &Data);
// Sets IntegrityCheck.Header of the HeaderSize-byte header at the start of File (State and
// IntegrityCheck.File count as zero) and IntegrityCheck.File per its attributes.
void SealFile(Bytes &File, size_t HeaderSize);
// The State byte of a file whose header and data are valid.
uint8_t ValidFileState(bool ErasesToOnes);

std::u16string Ucs2(const std::string &Text);

}  // namespace fwpack
