// The board file's "legacy" section: the F segment's image and patches, the legacy services and
// legacy BIOS interfaces, the removal mode, the BBS table and the device paths its entries name.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "driver/platform/legacy_image_layout.h"
#include "models/legacy_bios.h"
#include "sim/board/board_file.h"
#include "sim/board/json_reader.h"
#include "sim/components/legacy_board.h"
#include "sim/components/legacy_board_section.h"
#include "sim/efi_names.h"

namespace sim {

using nlohmann::json;
using namespace board_json;

namespace {


std::vector<uint8_t> ReadImageFile(const std::string &File, const std::string &Directory, const std::string &Path) {
  std::string Full = !File.empty() && File[0] == '/' ? File : Directory + "/" + File;
  std::ifstream In(Full, std::ios::binary);
  if (!In) {
    throw BoardFileUnreadable(Path + ": cannot read the image file " + Full + ": " + std::strerror(errno), Full);
  }
  // One byte more than the segment is enough to tell a longer file (or a device that never ends).
  std::vector<uint8_t> Bytes(FSegmentEnd - FSegmentBase + 1);
  In.read(reinterpret_cast<char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  Bytes.resize(static_cast<size_t>(In.gcount()));
  if (Bytes.size() != FSegmentEnd - FSegmentBase) {
    Fail(Path, "the image file " + Full + (Bytes.size() > FSegmentEnd - FSegmentBase ? " holds more than 65536 bytes" : " holds " + std::to_string(Bytes.size()) + " bytes, not 65536"));
  }
  return Bytes;
}

// Device paths lie flush against an unreadable page, so that a read past their bytes shows. A raw
// path must therefore hold every byte a walk over it reads: each node it steps over, and the header
// that ends it (an end node or a Length below 4), unless the walk reaches the 64 KiB mark first.
void CheckRawPathIsWalkable(const std::vector<uint8_t> &Bytes, const std::string &Path) {
  size_t Offset = 0;
  // Traced on 01 01 06 00 01 1F 7F FF 04 00: the first node has Length 6, so the walk steps to
  // offset 6, finds type 0x7F and returns. Without the last four bytes, the header at offset 6
  // would lie past the end and the path is refused.
  while (Offset + 4 <= 0x10000) {
    if (Offset + 4 > Bytes.size()) {
      Fail(Path, "the path runs past its " + std::to_string(Bytes.size()) + " bytes at offset " + std::to_string(Offset) +
                     " without an end node");
    }
    size_t Length = Bytes[Offset + 2] | Bytes[Offset + 3] << 8;
    // The mask ignores the type's top bit, so 0xFF ends a path as 0x7F does; the subtype is not
    // looked at. Returning on a Length below 4 also guarantees that each further step moves the
    // offset forward.
    if ((Bytes[Offset] & 0x7F) == 0x7F || Length < 4) {
      return;
    }
    // A node may end exactly at the last byte; the next round then fails for want of a header,
    // unless the mark has been reached.
    if (Offset + Length > Bytes.size()) {
      Fail(Path, "the node at offset " + std::to_string(Offset) + " runs past the path's bytes");
    }
    Offset += Length;
  }
}

// Accepts two forms: a hex string, kept byte for byte once the walk check passes, or an array of
// nodes laid out here. Only the array form gets an end node added, and an empty array yields just
// that node.
std::vector<uint8_t> ReadDevicePath(const json &V, const std::string &Path) {
  if (V.is_string()) {
    // The limit leaves room for a last node that starts below the 64 KiB mark and runs beyond it:
    // 0xFFFC plus the largest Length, 0xFFFF, is 0x1FFFB.
    std::vector<uint8_t> Bytes = ReadHexBytes(V, Path, 0x20000);  // raw bytes, taken as they are
    CheckRawPathIsWalkable(Bytes, Path);
    return Bytes;
  }
  if (!V.is_array()) {
    Fail(Path, "expected an array of nodes or a hex string of raw bytes");
  }
  std::vector<uint8_t> Bytes;
  for (size_t I = 0; I < V.size(); ++I) {
    std::string NodePath = Path + "[" + std::to_string(I) + "]";
    ObjectReader N(V[I], NodePath);
    if (!N.Has("type") || !N.Has("subtype")) Fail(NodePath, "a node needs type and subtype");
    auto Type = static_cast<uint8_t>(ReadUnsigned(N.Get("type"), N.PathOf("type"), 0xFF));
    auto SubType = static_cast<uint8_t>(ReadUnsigned(N.Get("subtype"), N.PathOf("subtype"), 0xFF));
    // The 4-byte header counts towards a node's 16-bit Length, so 0xFFFB data bytes give the
    // largest value it can hold, 0xFFFF.
    std::vector<uint8_t> Data = N.Has("data") ? ReadHexBytes(N.Get("data"), N.PathOf("data"), 0xFFFB) : std::vector<uint8_t>{};
    N.Done();
    auto Node = DevicePathNode(Type, SubType, Data);
    Bytes.insert(Bytes.end(), Node.begin(), Node.end());
  }
  auto End = DevicePathEnd();  // a node list always ends with the end node
  Bytes.insert(Bytes.end(), End.begin(), End.end());
  return Bytes;
}

BbsEntryDescription ReadBbsEntry(const json &V, const std::string &Path) {
  ObjectReader R(V, Path);
  BbsEntryDescription E;
  ReadOptionalUnsigned(R, "boot_priority", 0xFFFF, E.BootPriority);
  ReadOptionalUnsigned(R, "bus", 0xFFFFFFFF, E.Bus);
  ReadOptionalUnsigned(R, "device", 0xFFFFFFFF, E.Device);
  ReadOptionalUnsigned(R, "function", 0xFFFFFFFF, E.Function);
  ReadOptionalUnsigned(R, "class", 0xFF, E.Class);
  ReadOptionalUnsigned(R, "subclass", 0xFF, E.SubClass);
  ReadOptionalUnsigned(R, "device_type", 0xFFFF, E.DeviceType);
  ReadOptionalUnsigned(R, "status_flags", 0xFFFF, E.StatusFlags);
  if (R.Has("device_path")) E.DevicePath = ReadString(R.Get("device_path"), R.PathOf("device_path"));
  ReadOptionalUnsigned(R, "handle", ~0ull, E.RawHandle);
  // Both would claim the same IBV1/IBV2 pair. An empty name and a zero handle count as not given,
  // so a path name beside handle 0 passes.
  if (!E.DevicePath.empty() && E.RawHandle != 0) Fail(Path, "give device_path or handle, not both");
  R.Done();
  return E;
}

void ReadLegacy(const json &V, const std::string &Path, BoardDescription &Board) {
  LegacyBoard &L = Board.Legacy;
  ObjectReader R(V, Path);
  if (R.Has("services")) L.ServicesPresent = ReadBool(R.Get("services"), R.PathOf("services"));
  if (R.Has("legacy_bios")) L.LegacyBiosPresent = ReadBool(R.Get("legacy_bios"), R.PathOf("legacy_bios"));
  if (R.Has("fsegment_image") && !R.Get("fsegment_image").is_null()) {
    L.ImagePath = ReadString(R.Get("fsegment_image"), R.PathOf("fsegment_image"));
    L.ImageFile = ReadImageFile(L.ImagePath, Board.BaseDirectory, R.PathOf("fsegment_image"));
  }
  if (R.Has("fsegment_patches")) {
    const json &P = R.Get("fsegment_patches");
    if (!P.is_array()) Fail(R.PathOf("fsegment_patches"), "expected an array");
    for (size_t I = 0; I < P.size(); ++I) {
      std::string PatchPath = R.PathOf("fsegment_patches") + "[" + std::to_string(I) + "]";
      ObjectReader PR(P[I], PatchPath);
      if (!PR.Has("address") || !PR.Has("bytes")) Fail(PatchPath, "a patch needs address and bytes");
      FSegmentPatch Patch;
      Patch.Address = static_cast<uint32_t>(ReadUnsigned(PR.Get("address"), PR.PathOf("address"), FSegmentEnd - 1));
      Patch.Bytes = ReadHexBytes(PR.Get("bytes"), PR.PathOf("bytes"), FSegmentSize);
      if (Patch.Address < FSegmentBase || Patch.Address + Patch.Bytes.size() > FSegmentEnd) {
        Fail(PR.PathOf("address"), "the patch must lie within 0xF0000 to 0xFFFFF");
      }
      PR.Done();
      L.Patches.push_back(std::move(Patch));
    }
  }
  if (R.Has("remove_mode")) {
    std::string Mode = ReadString(R.Get("remove_mode"), R.PathOf("remove_mode"));
    if (Mode != "mark" && Mode != "compact") Fail(R.PathOf("remove_mode"), "expected \"mark\" or \"compact\"");
    L.Removal = Mode == "mark" ? BbsRemoval::Mark : BbsRemoval::Compact;
  }
  if (R.Has("device_paths")) {
    const json &D = R.Get("device_paths");
    if (!D.is_object()) Fail(R.PathOf("device_paths"), "expected an object of named device paths");
    L.DevicePaths.clear();
    for (const auto &[Name, Value] : D.items()) {
      L.DevicePaths[Name] = ReadDevicePath(Value, R.PathOf("device_paths") + "." + Name);
    }
  }
  if (R.Has("bbs")) {
    const json &B = R.Get("bbs");
    if (!B.is_array() || B.size() > models::BbsEntryCapacity) {
      Fail(R.PathOf("bbs"), "expected an array of at most " + std::to_string(models::BbsEntryCapacity) + " entries");
    }
    L.Bbs.clear();
    for (size_t I = 0; I < B.size(); ++I) {
      L.Bbs.push_back(ReadBbsEntry(B[I], R.PathOf("bbs") + "[" + std::to_string(I) + "]"));
    }
  }
  for (size_t I = 0; I < L.Bbs.size(); ++I) {
    const std::string &Name = L.Bbs[I].DevicePath;
    if (!Name.empty() && !L.DevicePaths.contains(Name)) {
      Fail(R.PathOf("bbs") + "[" + std::to_string(I) + "].device_path", "no device path named \"" + Name + "\"");
    }
  }
  R.Done();
}

// Writes every key, defaults included, in forms ReadLegacy accepts. The image is written as its
// path, not its content, so a relative path still depends on the board's base directory when read
// again.
void WriteLegacy(const BoardDescription &Board, json &Root) {
  const LegacyBoard &L = Board.Legacy;
  json Out;
  Out["services"] = L.ServicesPresent;
  Out["legacy_bios"] = L.LegacyBiosPresent;
  Out["fsegment_image"] = L.ImagePath.empty() ? json(nullptr) : json(L.ImagePath);
  Out["fsegment_patches"] = json::array();
  for (const auto &P : L.Patches) {
    Out["fsegment_patches"].push_back({{"address", HexValue(P.Address)}, {"bytes", Hex(P.Bytes.data(), P.Bytes.size())}});
  }
  Out["remove_mode"] = L.Removal == BbsRemoval::Mark ? "mark" : "compact";
  Out["bbs"] = json::array();
  for (const auto &E : L.Bbs) {
    json J = {{"boot_priority", HexValue(E.BootPriority)}, {"bus", HexValue(E.Bus)},
              {"device", HexValue(E.Device)},             {"function", HexValue(E.Function)},
              {"class", HexValue(E.Class)},               {"subclass", HexValue(E.SubClass)},
              {"device_type", HexValue(E.DeviceType)},    {"status_flags", HexValue(E.StatusFlags)}};
    // Leaving out the unset key keeps the written entry within ReadBbsEntry's rule that only one
    // of the two is given.
    if (!E.DevicePath.empty()) J["device_path"] = E.DevicePath;
    if (E.RawHandle != 0) J["handle"] = HexValue(E.RawHandle);
    Out["bbs"].push_back(J);
  }
  Out["device_paths"] = json::object();
  for (const auto &[Name, Bytes] : L.DevicePaths) {
    // Paths that were read as node lists come out as raw hex too, end node included, and return
    // through the string form of ReadDevicePath.
    Out["device_paths"][Name] = Hex(Bytes.data(), Bytes.size());
  }
  Root["legacy"] = Out;
}

}  // namespace

BoardSection LegacyBoardSection() { return {"legacy", ReadLegacy, WriteLegacy}; }

}  // namespace sim
