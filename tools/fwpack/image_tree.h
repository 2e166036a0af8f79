// A bounded reader of firmware images: volumes, their files and the files' sections, nested
// through firmware-volume-image sections and through the encapsulations it can decode (LZMA and
// Tiano GUID-defined sections, uncompressed compression sections, GUID-defined sections that need
// no processing). Every size is checked against its parent; nesting depth, the bytes decoded in
// all and the number of nodes are bounded. A structure that breaks these rules is refused (a
// Refusal naming where); checksums that do not hold are reported, not refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/guid.h"

namespace fwpack {

struct ParseLimits {
  unsigned MaxDepth = 8;                  // volumes and encapsulations inside one another
  uint64_t MaxDecodedBytes = 512u << 20;  // all decompressed payloads together
  size_t MaxNodes = 1u << 20;             // volumes, files and sections together
};

using Buffer = std::shared_ptr<const Bytes>;

struct VolumeNode;

struct SectionNode {
  Buffer In;                 // the buffer Offset refers to
  size_t Offset = 0, Size = 0, HeaderSize = 0;
  uint8_t Type = 0;
  Guid Definition;           // GUID_DEFINED
  uint16_t DataOffset = 0, GuidedAttributes = 0;
  uint8_t CompressionType = 0;  // COMPRESSION
  // An encapsulation's inner stream: in Content (the decoded payload, or In itself) at
  // ContentOffset, ContentSize bytes.
  Buffer Content;
  size_t ContentOffset = 0, ContentSize = 0;
  std::vector<SectionNode> Children;
  std::vector<VolumeNode> Volumes;  // FIRMWARE_VOLUME_IMAGE
  std::string Text;                 // USER_INTERFACE name, VERSION text, depex in postfix
  std::string Note;                 // what was not decoded or read, and why
};

struct FileNode {
  Buffer In;
  size_t Offset = 0, Size = 0, HeaderSize = 0;  // Offset in In; Size includes the header
  Guid Name;
  uint8_t Type = 0, Attributes = 0, State = 0;
  bool ErasesToOnes = true;
  bool HeaderChecksumValid = false, DataChecksumValid = false;
  bool Sectioned = false;
  std::vector<SectionNode> Sections;
  uint8_t EffectiveState() const { return ErasesToOnes ? static_cast<uint8_t>(~State) : State; }
  // Header and data valid, and neither deleted nor its header invalidated.
  bool Live() const;
  std::string StateName() const;
  std::string UserInterfaceName() const;  // of the first USER_INTERFACE section, nested ones included
};

struct VolumeNode {
  Buffer In;
  size_t Offset = 0, Length = 0, HeaderLength = 0;
  uint32_t Attributes = 0;
  Guid FileSystem;
  std::optional<Guid> Name;  // from the extended header
  bool HeaderChecksumValid = false;
  bool KnownFileSystem = false, LargeFiles = false;
  size_t FreeOffset = 0;        // from the volume's start: first byte after the last file
  bool FreeSpaceErased = true;  // every byte from FreeOffset to the end is the erase byte
  std::vector<FileNode> Files;
  bool ErasesToOnes() const;
  uint8_t EraseByte() const { return ErasesToOnes() ? 0xFF : 0x00; }
  uint64_t Alignment() const;  // EFI_FVB2_ALIGNMENT
};

struct ImageTree {
  std::vector<VolumeNode> Volumes;  // an image: the volumes found in it, by offset
  std::vector<FileNode> Files;      // a file list (.ffs): its files
};

// An image when the bytes hold a volume signature at offset 40, else a list of firmware files.
ImageTree ParseInput(Buffer Data, const ParseLimits &Limits = {});
// Firmware files laid one after another from offset 0, each 8-byte aligned (an .ffs file).
std::vector<FileNode> ParseFileList(Buffer Data, const ParseLimits &Limits = {});

}  // namespace fwpack
