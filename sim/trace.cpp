#include "sim/trace.h"

#include <cstdio>

#include "driver/platform/pci_access.h"
#include "sim/efi_names.h"
#include "sim/machine/pci_bus.h"

namespace sim {

std::vector<TraceRecord> Trace::Calls(const std::string &Name) const {
  std::vector<TraceRecord> Out;
  for (const auto &R : Records) {
    if (R.What == TraceRecord::Kind::Call && R.Name == Name) {
      Out.push_back(R);
    }
  }
  return Out;
}

std::vector<TraceRecord> Trace::Accesses() const {
  std::vector<TraceRecord> Out;
  for (const auto &R : Records) {
    // Accesses are found by exclusion, so a new Kind counts as one until it is listed here.
    if (R.What != TraceRecord::Kind::Call && R.What != TraceRecord::Kind::Notify && R.What != TraceRecord::Kind::Step) {
      Out.push_back(R);
    }
  }
  return Out;
}

std::string FormatRecord(const TraceRecord &R) {
  char Buf[200];
  switch (R.What) {
    case TraceRecord::Kind::Call:
      return R.Name + "(" + R.Detail + ") = " + StatusName(R.Status) + (R.Injected ? " [injected]" : "");
    case TraceRecord::Kind::IoRead:
    case TraceRecord::Kind::IoWrite:
      // A 32-bit write of 0x80000000 to port 0xCF8 gives "iowrite32 0x0CF8 <- 0x80000000".
      std::snprintf(Buf, sizeof Buf, "io%s%u 0x%04llX %s 0x%llX", R.What == TraceRecord::Kind::IoRead ? "read" : "write",
                    R.Width, (unsigned long long)R.Address, R.What == TraceRecord::Kind::IoRead ? "->" : "<-",
                    (unsigned long long)R.Value);
      return Buf;
    case TraceRecord::Kind::MemRead:
    case TraceRecord::Kind::MemWrite:
      // The temporary string behind c_str() lives until this full expression ends, so the pointer
      // must not be stored before the call.
      std::snprintf(Buf, sizeof Buf, "mem%s%u 0x%08llX %s 0x%llX%s",
                    R.What == TraceRecord::Kind::MemRead ? "read" : "write", R.Width, (unsigned long long)R.Address,
                    R.What == TraceRecord::Kind::MemRead ? "->" : "<-", (unsigned long long)R.Value,
                    R.Detail.empty() ? "" : (" " + R.Detail).c_str());
      return Buf;
    case TraceRecord::Kind::Notify:
      return "notify " + R.Name + " " + R.Detail;
    case TraceRecord::Kind::Step:
      return "-- " + R.Name + (R.Detail.empty() ? "" : " " + R.Detail);
  }
  return "";
}

namespace {

constexpr uint16_t ConfigAddressPort = PciConfigAddressPort;
constexpr uint16_t ConfigDataPort = PciConfigDataPort;
// Each of the 256 buses takes 1 MiB: 32 devices of 8 functions with 4 KiB each.
constexpr uint64_t EcamWindowSize = 256ull << 20;

// bus:dev.fn+reg, the register as at least two hex digits: 00:19.0+0x04.
std::string Register(uint64_t Bus, uint64_t Device, uint64_t Function, uint64_t Reg) {
  char Offset[16];
  std::snprintf(Offset, sizeof Offset, "+0x%02llX", static_cast<unsigned long long>(Reg));
  return FormatLocation({static_cast<uint8_t>(Bus), static_cast<uint8_t>(Device), static_cast<uint8_t>(Function)}) +
         Offset;
}

// The configuration register an access reaches, or "" for any other access.
class ConfigDecoder {
 public:
  explicit ConfigDecoder(uint64_t EcamBase) : EcamBase(EcamBase) {}

  std::string Decode(const TraceRecord &R) {
    bool Io = R.What == TraceRecord::Kind::IoRead || R.What == TraceRecord::Kind::IoWrite;
    bool Mem = R.What == TraceRecord::Kind::MemRead || R.What == TraceRecord::Kind::MemWrite;
    if (Mem && EcamBase != 0 && R.Address >= EcamBase && R.Address - EcamBase < EcamWindowSize) {
      // PCI Express Base 4.0, 7.2.2: bus 27:20, device 19:15, function 14:12, register 11:0.
      uint64_t Offset = R.Address - EcamBase;
      return "ECAM " + Register(Offset >> 20, (Offset >> 15) & 0x1F, (Offset >> 12) & 7, Offset & 0xFFF);
    }
    if (Io && R.Address == ConfigAddressPort && R.Width == 32) {
      if (R.What == TraceRecord::Kind::IoWrite) {
        Address = static_cast<uint32_t>(R.Value);
      }
      return CfgAddressEnabled(Address) ? "selects " + Selected(0) : "configuration address disabled";
    }
    if (Io && R.Address >= ConfigDataPort && R.Address < ConfigDataPort + 4) {
      // PCI Local Bus 3.0, 3.2.2.3.2: the register is the address's dword plus the port's byte lane.
      return CfgAddressEnabled(Address) ? Selected(R.Address - ConfigDataPort) : "no configuration address";
    }
    return "";
  }

 private:
  std::string Selected(uint64_t Lane) const {
    return Register(CfgAddressBus(Address), CfgAddressDevice(Address), CfgAddressFunction(Address),
                    CfgAddressRegister(Address) + Lane);
  }
  uint64_t EcamBase;
  uint32_t Address = 0;  // the last value written to 0xCF8
};

}  // namespace

std::vector<std::string> FormatTrace(const std::vector<TraceRecord> &Records, uint64_t EcamBase) {
  // The decoder starts fresh on every call, so a slice of a trace must include the 0xCF8 write
  // that its data accesses rely on.
  ConfigDecoder Decoder(EcamBase);
  std::vector<std::string> Out;
  Out.reserve(Records.size());
  for (const auto &R : Records) {
    std::string Line = FormatRecord(R);
    std::string Register = Decoder.Decode(R);
    Out.push_back(Register.empty() ? Line : Line + " [" + Register + "]");
  }
  return Out;
}

}  // namespace sim
