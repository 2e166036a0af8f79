// The reference board's legacy side: the built-in F-segment image, its BBS table and the CD-ROM's
// device path, and the helpers that lay out images and device paths.
#include <cstring>

#include "driver/platform/legacy_image_layout.h"
#include "sim/components/legacy_board.h"

namespace sim {

namespace {

void Put(std::vector<uint8_t> &Image, uint32_t Address, const void *Bytes, size_t Size) {
  std::memcpy(Image.data() + (Address - FSegmentBase), Bytes, Size);
}

}  // namespace

std::vector<uint8_t> BuiltInLegacyImage() {
  std::vector<uint8_t> Image(FSegmentSize);
  // Consecutive bytes never repeat, so no 16-byte place reads as "ODD$" (which holds "DD").
  for (size_t I = 0; I < Image.size(); ++I) {
    Image[I] = static_cast<uint8_t>(I * 7 + (I >> 8) * 13 + 0x5A);
  }
  Put(Image, LegacyImageSignatureAddress, &LegacyImageSignature, 4);
  Put(Image, BvRecordSignatureAddress, &BvRecordSignature, 4);
  Put(Image, BuiltInOpticalRecord, "ODD$", 4);
  // jmp far F000:E05B, then a build date, as a legacy image ends.
  const uint8_t Reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '1', '2', '/', '2', '2', '/', '2', '6', 0x00, 0xFC, 0x00};
  Put(Image, 0xFFFF0, Reset, sizeof Reset);
  return Image;
}

std::vector<uint8_t> InitialFSegment(const LegacyBoard &Board) {
  std::vector<uint8_t> Image = Board.ImageFile.empty() ? BuiltInLegacyImage() : Board.ImageFile;
  for (const auto &P : Board.Patches) {
    Put(Image, P.Address, P.Bytes.data(), P.Bytes.size());
  }
  return Image;
}

std::vector<uint8_t> DevicePathNode(uint8_t Type, uint8_t SubType, const std::vector<uint8_t> &Data) {
  size_t Length = 4 + Data.size();
  std::vector<uint8_t> Node = {Type, SubType, static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8)};
  Node.insert(Node.end(), Data.begin(), Data.end());
  return Node;
}

std::vector<uint8_t> DevicePathEnd() { return {0x7F, 0xFF, 0x04, 0x00}; }

std::vector<BbsEntryDescription> LegacyBoard::ReferenceBbsTable() {
  std::vector<BbsEntryDescription> T(5);
  // 0: the SATA disk at 0:1F.2.
  T[0].Bus = 0, T[0].Device = 0x1F, T[0].Function = 2, T[0].Class = 1, T[0].SubClass = 6;
  T[0].DeviceType = BbsHardDisk;
  // 1 and 3: placeholders that name no PCI function.
  T[1].BootPriority = 2, T[1].Bus = T[1].Device = T[1].Function = 0xFF, T[1].DeviceType = BbsFloppy;
  // 2: the CD-ROM on the IDE controller at 0:1F.1.
  T[2].BootPriority = 1, T[2].Device = 0x1F, T[2].Function = 1, T[2].Class = 1, T[2].SubClass = 1;
  T[2].DeviceType = BbsCdRom, T[2].DevicePath = "cdrom";
  T[3].BootPriority = 3, T[3].Bus = T[3].Device = T[3].Function = 0xFF, T[3].DeviceType = BbsBev;
  // 4: the onboard network controller's boot entry.
  T[4].BootPriority = 4, T[4].Device = 0x19, T[4].Class = 2, T[4].DeviceType = BbsEmbeddedNetwork;
  return T;
}

std::map<std::string, std::vector<uint8_t>> LegacyBoard::ReferenceDevicePaths() {
  // PciRoot(0)/Pci(0x1F,0x1)/Ata(Secondary,Master,0) (UEFI 2.10, 10.3.3, 10.3.2.1, 10.3.4.1).
  std::vector<uint8_t> Path = DevicePathNode(0x02, 0x01, {0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00});
  for (const auto &Node : {DevicePathNode(0x01, 0x01, {0x01, 0x1F}), DevicePathNode(0x03, 0x01, {0x01, 0x00, 0x00, 0x00}),
                           DevicePathEnd()}) {
    Path.insert(Path.end(), Node.begin(), Node.end());
  }
  return {{"cdrom", Path}};
}

}  // namespace sim
