// Shared by the legacy tests: boards with a chosen BBS table and F-segment image, the F segment's
// bytes, and the F-segment traffic and window calls of a boot in the order they happened.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "driver/platform/legacy_services_protocol.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {

inline std::vector<uint8_t> FSegmentBytes(Simulator &S) {
  const uint8_t *F = S.Memory().Ram(FSegmentBase);
  return {F, F + FSegmentSize};
}

// The F segment as the board starts, with Bytes stored at Address: what a boot should leave.
struct ByteChange {
  uint32_t Address;
  std::vector<uint8_t> Bytes;
};
inline std::vector<uint8_t> WithChanges(std::vector<uint8_t> Image, const std::vector<ByteChange> &Changes) {
  for (const auto &C : Changes) {
    std::memcpy(Image.data() + (C.Address - FSegmentBase), C.Bytes.data(), C.Bytes.size());
  }
  return Image;
}

inline BbsEntryDescription CdRomAt(uint32_t Bus, uint32_t Device, uint32_t Function, uint8_t SubClass,
                                   std::string Path = "") {
  BbsEntryDescription E;
  E.Bus = Bus, E.Device = Device, E.Function = Function, E.Class = 1, E.SubClass = SubClass;
  E.DeviceType = BbsCdRom;
  E.DevicePath = std::move(Path);
  return E;
}

inline BbsEntryDescription PlaceholderEntry(uint16_t Type = BbsBev) {
  BbsEntryDescription E;
  E.Bus = E.Device = E.Function = 0xFF;
  E.DeviceType = Type;
  return E;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> Out;
  for (const auto &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// The ATAPI node of a drive (UEFI 2.10, 10.3.4.1): PrimarySecondary, SlaveMaster, Lun.
inline std::vector<uint8_t> AtapiNode(uint8_t Secondary, uint8_t Slave) {
  return DevicePathNode(0x03, 0x01, {Secondary, Slave, 0x00, 0x00});
}

// One step of F-segment traffic: a window call, a store, or a configuration-space read.
struct LegacyEvent {
  std::string What;  // "open", "close", "store", "cfg-read"
  uint64_t Address = 0;
  unsigned Width = 0;
  uint64_t Value = 0;
  bool operator==(const LegacyEvent &) const = default;
};

inline std::ostream &operator<<(std::ostream &Out, const LegacyEvent &E) {
  return Out << E.What << " 0x" << std::hex << E.Address << "/" << std::dec << E.Width << "=0x" << std::hex << E.Value;
}

inline LegacyEvent Open() { return {"open", 0xF0000, 0, 0x10000}; }
inline LegacyEvent Close() { return {"close", 0xF0000, 0, 0x10000}; }
inline LegacyEvent Store8(uint64_t Address, uint64_t Value) { return {"store", Address, 8, Value}; }
inline LegacyEvent Store16(uint64_t Address, uint64_t Value) { return {"store", Address, 16, Value}; }
inline LegacyEvent CfgRead(uint32_t ConfigAddress) { return {"cfg-read", ConfigAddress, 16, 0}; }

// Window calls with their two region arguments and F-segment stores, during the script step Step;
// with WithConfigReads also each configuration read, as the address written to 0xCF8 before a
// 16-bit data read.
inline std::vector<LegacyEvent> LegacyTraffic(Simulator &S, const std::string &Step, bool WithConfigReads = false) {
  std::vector<LegacyEvent> Out;
  uint64_t LastCf8 = 0;
  bool InStep = false;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      InStep = R.Name == Step;
    }
    if (!InStep) {
      continue;
    }
    if (R.What == TraceRecord::Kind::Call && (R.Name == "OpenLegacyRegion" || R.Name == "CloseLegacyRegion")) {
      Out.push_back({R.Name == "OpenLegacyRegion" ? "open" : "close", R.Args[0], 0, R.Args[1]});
    } else if (R.What == TraceRecord::Kind::MemWrite && R.Address >= FSegmentBase &&
               R.Address < FSegmentBase + FSegmentSize) {
      Out.push_back({"store", R.Address, R.Width, R.Value});
    } else if (R.What == TraceRecord::Kind::IoWrite && R.Address == 0xCF8) {
      LastCf8 = R.Value;
    } else if (WithConfigReads && R.What == TraceRecord::Kind::IoRead && R.Address == 0xCFC && R.Width == 16) {
      Out.push_back(CfgRead(static_cast<uint32_t>(LastCf8)));
    }
  }
  return Out;
}

inline unsigned CallsOf(Simulator &S, const std::string &Name) {
  return static_cast<unsigned>(S.Log().Calls(Name).size());
}

// LocateProtocol or HandleProtocol calls made for one GUID.
inline unsigned LocateCalls(Simulator &S, const EFI_GUID &Guid) {
  unsigned N = 0;
  for (const auto &C : S.Log().Calls("LocateProtocol")) {
    N += GuidEquals(*reinterpret_cast<const EFI_GUID *>(C.Args[0]), Guid);
  }
  return N;
}
inline unsigned HandleProtocolCalls(Simulator &S, const EFI_GUID &Guid) {
  unsigned N = 0;
  for (const auto &C : S.Log().Calls("HandleProtocol")) {
    N += GuidEquals(*reinterpret_cast<const EFI_GUID *>(C.Args[1]), Guid);
  }
  return N;
}

}  // namespace sim
