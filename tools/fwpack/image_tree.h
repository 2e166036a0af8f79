// A bounded reader of firmware images: volumes, their files and the files' sections, nested
// through firmware-volume-image sections and through the encapsulations it can decode (LZMA and
// Tiano GUID-defined sections, uncompressed compression sections, GUID-defined sections that need
// no processing). Volumes are found at every 8-byte boundary of an image, not only at its start.
// Every size is checked against its parent; nesting depth, the bytes decoded in all and the number
// of nodes are bounded. A structure inside a volume that breaks these rules ends the reading of
// that volume, which keeps it as its damage; checksums that do not hold are reported, not refused.
// Positions name their buffer: an image offset, or "payload offset N of" the section decoded.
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
// What a decoded buffer is the payload of ("the LZMA section at 0x90"); null for the input itself.
using PayloadOf = std::shared_ptr<const std::string>;

// Offset in the buffer described by Of: "0x90", or "payload offset 0xE0090 of the LZMA section at 0x90".
std::string Position(const PayloadOf &Of, size_t Offset);
// The same for a listing, where indentation shows the section: "0x90" or "payload 0xE0090".
std::string ShortPosition(const PayloadOf &Of, size_t Offset);

struct VolumeNode;

struct SectionNode {
  Buffer In;                 // the buffer Offset refers to
  PayloadOf Of;              // what In is the payload of
  size_t Offset = 0, Size = 0, HeaderSize = 0;
  uint8_t Type = 0;
  Guid Definition;           // GUID_DEFINED
  uint16_t DataOffset = 0, GuidedAttributes = 0;
  uint8_t CompressionType = 0;  // COMPRESSION
  // An encapsulation's inner stream: in Content (the decoded payload, or In itself) at
  // ContentOffset, ContentSize bytes.
  Buffer Content;
  PayloadOf ContentOf;
  size_t ContentOffset = 0, ContentSize = 0;
  std::vector<SectionNode> Children;
  std::vector<VolumeNode> Volumes;  // FIRMWARE_VOLUME_IMAGE
  std::string Text;                 // USER_INTERFACE name, VERSION text, depex in postfix
  std::string Note;                 // what was not decoded or read, and why
};

struct FileNode {
  Buffer In;
  PayloadOf Of;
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
  PayloadOf Of;
  size_t Offset = 0, Length = 0, HeaderLength = 0;
  uint32_t Attributes = 0;
  Guid FileSystem;
  std::optional<Guid> Name;  // from the extended header
  bool HeaderChecksumValid = false;
  bool KnownFileSystem = false, LargeFiles = false;
  size_t FreeOffset = 0;        // from the volume's start: first byte after the last file
  bool FreeSpaceErased = true;  // every byte from FreeOffset to the end is the erase byte
  std::vector<FileNode> Files;  // those read before Damage, if any
  // Why the volume was not read to its end: a structure in it (or nested in it) that breaks the
  // format's rules, named with its position. Empty when every file was read.
  std::string Damage;
  // What does not stop the reading but does not hold either (a block map that does not add up
  // to FvLength, as in some variable stores).
  std::string Note;
  bool ErasesToOnes() const;
  uint8_t EraseByte() const { return ErasesToOnes() ? 0xFF : 0x00; }
  uint64_t Alignment() const;  // EFI_FVB2_ALIGNMENT
};

struct ImageTree {
  std::vector<VolumeNode> Volumes;  // an image: the volumes found in it, by offset
  std::vector<FileNode> Files;      // a file list (.ffs): its files
  size_t InputSize = 0;
};

// An image when the bytes hold a volume anywhere (at an 8-byte boundary: the "_FVH" signature and
// a header whose checksum holds, or whose lengths and block map hold where the checksum does not),
// else a list of firmware files when they begin with a file header whose checksum holds; anything
// else is refused as "no firmware volume found".
ImageTree ParseInput(Buffer Data, const ParseLimits &Limits = {});
// Firmware files laid one after another from offset 0, each 8-byte aligned (an .ffs file).
std::vector<FileNode> ParseFileList(Buffer Data, const ParseLimits &Limits = {});

// Whether anything in the volume, nested volumes included, is damaged: its header checksum or a
// file's checksums do not hold, or its reading stopped at a malformed structure. The first such
// finding, with its position, or empty.
std::string FirstDamage(const VolumeNode &V);

}  // namespace fwpack
