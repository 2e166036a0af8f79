// The board's legacy BIOS side as a board file describes it: the F segment's content at power-on,
// the BBS table entry by entry, the device paths on the handles the entries name, and how the
// legacy services take an entry out of the table. Defaults are the reference board's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// BBS device types (BBS 1.01, appendix A; Framework CSM 0.97, 4.2.3).
constexpr uint16_t BbsFloppy = 1;
constexpr uint16_t BbsHardDisk = 2;
constexpr uint16_t BbsCdRom = 3;
constexpr uint16_t BbsEmbeddedNetwork = 6;
constexpr uint16_t BbsBev = 0x80;

struct BbsEntryDescription {
  uint16_t BootPriority = 0;
  uint32_t Bus = 0, Device = 0, Function = 0;
  uint8_t Class = 0, SubClass = 0;
  uint16_t DeviceType = 0;
  uint16_t StatusFlags = 0;
  // The device's handle in IBV1/IBV2: the handle that carries the named device path, or a raw value.
  std::string DevicePath;
  uint64_t RawHandle = 0;
};

struct FSegmentPatch {
  uint32_t Address = 0;
  std::vector<uint8_t> Bytes;
};

enum class BbsRemoval { Mark, Compact };

struct LegacyBoard {
  bool ServicesPresent = true;
  bool LegacyBiosPresent = true;
  // The F segment at power-on: a 64 KiB image file (index 0 = 0xF0000), or the built-in image.
  std::string ImagePath;
  std::vector<uint8_t> ImageFile;
  std::vector<FSegmentPatch> Patches;  // applied over the image, in order
  BbsRemoval Removal = BbsRemoval::Mark;
  std::vector<BbsEntryDescription> Bbs = ReferenceBbsTable();
  // Device paths by name, as the bytes of the whole path (nodes and the end node).
  std::map<std::string, std::vector<uint8_t>> DevicePaths = ReferenceDevicePaths();

  static std::vector<BbsEntryDescription> ReferenceBbsTable();
  static std::map<std::string, std::vector<uint8_t>> ReferenceDevicePaths();
};

// The built-in 64 KiB image: "$VOR" at 0xFE83C, "$BV#" at 0xFE832, an "ODD$" record at
// BuiltInOpticalRecord, a reset vector at 0xFFFF0, and a pattern without signatures elsewhere.
constexpr uint32_t BuiltInOpticalRecord = 0xF7A50;
std::vector<uint8_t> BuiltInLegacyImage();
// The F segment as the board starts: the image with the patches applied.
std::vector<uint8_t> InitialFSegment(const LegacyBoard &Board);

// Device-path helpers for boards and tests: one node, and the end node.
std::vector<uint8_t> DevicePathNode(uint8_t Type, uint8_t SubType, const std::vector<uint8_t> &Data);
std::vector<uint8_t> DevicePathEnd();

}  // namespace sim
