#include "driver/platform/legacy_image_layout.h"
#include "driver/platform/board_locations.h"
#include "sim/board/board_checks.h"

#include <string>
#include <vector>

#include "sim/board/field_json.h"
#include "sim/board/json_reader.h"
#include "sim/efi_names.h"

namespace sim {

namespace {

using board_json::Fail;
using nlohmann::json;

// The machine's fixed windows (sim/simulator.cpp): the F segment (FSegmentBase) and the ECAM window.
constexpr uint64_t EcamWindowSize = 256ull << 20;
// The onboard LAN controller's function, and BAR0's memory-space decode bits (PCI 3.0, 6.2.5.1).
constexpr PciLocation OnboardLanLocation{OnboardLanBus, OnboardLanDevice, OnboardLanFunction};
constexpr uint32_t BarIoSpace = 0x1;
constexpr uint32_t BarTypeMask = 0x6;
constexpr uint32_t BarType64 = 0x4;
constexpr uint32_t BarMemoryBaseMask = ~0xFu;

struct Window {
  uint64_t Base, Size;
  const char *Name;
};

std::string Range(const Window &W) { return "[" + HexValue(W.Base) + ", " + HexValue(W.Base + W.Size) + ")"; }

// The LAN controller's register window, where its BAR0 puts it, against RAM and the fixed windows.
void CheckLanWindow(const BoardDescription &B) {
  const OnboardLanBoard &L = B.AcpiSetup.OnboardLan;
  if (!L.Present || (L.Bar0 & BarIoSpace) != 0) return;
  uint64_t Base = L.Bar0 & BarMemoryBaseMask;
  if ((L.Bar0 & BarTypeMask) == BarType64) Base |= static_cast<uint64_t>(L.Bar1) << 32;
  if (Base == 0) return;  // not decoded
  const Window Lan{Base, L.WindowSize, "the LAN register window"};
  if (Base + L.WindowSize < Base) Fail("$.onboard_lan.bar0", "the LAN register window runs past the top of memory");
  std::vector<Window> Others = {{B.RamBase, B.RamSize, "the system RAM"}, {FSegmentBase, FSegmentSize, "the F segment"}};
  if (B.PciExpressBase != 0) Others.push_back({B.PciExpressBase, EcamWindowSize, "the PCI Express configuration window"});
  for (const Window &W : Others) {
    if (Lan.Base < W.Base + W.Size && W.Base < Lan.Base + Lan.Size) {
      Fail("$.onboard_lan.bar0", std::string(Lan.Name) + " " + Range(Lan) + " overlaps " + W.Name + " " + Range(W));
    }
  }
}

// References from the device models and the BBS table to PCI functions. A list in a board file
// replaces the reference board's whole, so a board that gives its own "pci" list but keeps another
// list of the reference board may leave that list naming functions it no longer has: refused, with
// the path of the entry and the hint to give that list as well.
class FunctionReferences {
 public:
  FunctionReferences(const BoardDescription &B, const json &Root) : B(B), Root(Root) {}

  void Check() {
    // An empty list models no PCI functions at all: the boards that a real machine runs too keep
    // the reference board's references for the functions that machine has.
    const json *Pci = Given({"pci"});
    if (Pci != nullptr && Pci->empty()) return;
    const DevicesBoard &D = B.Devices;
    const std::string Devices = "$.devices.";
    // The readiness targets and the device records are installed by their steps, if the script has them.
    for (size_t I = 0; Runs("controllers-ready") && I < D.ControllersReady.Count; ++I) {
      if (D.ControllersReady.Targets[I].OnPciFunction) {
        Require(board_json::LocationOf(D.ControllersReady.Targets[I].At), {"devices", "controllers_ready", "targets"},
                Devices + "controllers_ready.targets" + Index(I));
      }
    }
    for (size_t I = 0; Runs("device-records") && I < D.DeviceRecords.Count; ++I) {
      Require(board_json::LocationOf(D.DeviceRecords.Records[I].At), {"devices", "device_records", "records"},
              Devices + "device_records.records" + Index(I) + ".location");
    }
    for (size_t I = 0; I < D.PciIo.Without.size(); ++I) {
      Require(D.PciIo.Without[I], {"devices", "pci_io", "without"}, Devices + "pci_io.without" + Index(I));
    }
    for (size_t I = 0; I < D.PciIo.Failures.size(); ++I) {
      Require(D.PciIo.Failures[I].Location, {"devices", "pci_io", "failures"},
              Devices + "pci_io.failures" + Index(I) + ".location");
    }
    // The link lives in the legacy BIOS instance.
    if (B.Legacy.LegacyBiosPresent && D.LegacyLink.Link && D.LegacyLink.Query == HandleQueryMode::Names) {
      Require(board_json::LocationOf(D.LegacyLink.Handle), {"devices", "legacy_platform_link", "handle"}, Devices + "legacy_platform_link.handle");
    }
    CheckSlotBridges();
    CheckBbsEntries();
  }

 private:
  const BoardDescription &B;
  const json &Root;

  static std::string Index(size_t I) { return "[" + std::to_string(I) + "]"; }

  bool Runs(const std::string &Step) const {
    for (const ScriptStep &S : B.Script) {
      if (S.Step == Step) return true;
    }
    return false;
  }

  // The value at Keys, or null when the file does not give it.
  const json *Given(std::initializer_list<const char *> Keys) const {
    const json *V = &Root;
    for (const char *K : Keys) {
      if (!V->is_object() || !V->contains(K)) return nullptr;
      V = &(*V)[K];
    }
    return V;
  }

  bool HasFunction(PciLocation L) const {
    for (const auto &F : B.Pci) {
      if (F.Location == L) return true;
    }
    return L == OnboardLanLocation && B.AcpiSetup.OnboardLan.Present;
  }

  void Require(PciLocation L, std::initializer_list<const char *> List, const std::string &Path) const {
    if (HasFunction(L)) return;
    if (Given(List) != nullptr) {
      Fail(Path, "no function at " + board_json::LocationText(L) + " in $.pci or of the onboard LAN model");
    }
    Fail(Path, "the reference board's entry names " + board_json::LocationText(L) +
                   ", a function this board does not have (a list in a board file replaces the reference board's "
                   "whole list); give this list for the board too, or add the function to $.pci");
  }

  // A record's bridge given as a location names a bridge; raw bytes ([bus, device, function]) are
  // taken as they are, so that a record may point at nothing.
  void CheckSlotBridges() const {
    const SlotTableDescription &T = B.Devices.Slots;
    if (!T.Table.Present || T.Table.NullInterface || T.Table.NullTable) return;
    const json *Records = Given({"devices", "slot_table", "records"});
    for (size_t I = 0; I < T.Records.size(); ++I) {
      const SlotRecordDescription &R = T.Records[I];
      if (Records != nullptr && !(*Records)[I]["bridge"].is_string()) continue;
      if (R.BridgeDevice > 0x1F || R.BridgeFunction > 7) continue;
      Require({R.BridgeBus, R.BridgeDevice, R.BridgeFunction}, {"devices", "slot_table", "records"},
              "$.devices.slot_table.records" + Index(I) + ".bridge");
    }
  }

  // The BBS table's bus, device and function are raw fields; only the reference board's entries,
  // which are written for its functions (the CD-ROM's IDE controller, the SATA disk's controller,
  // the onboard LAN), must keep naming functions the board has.
  void CheckBbsEntries() const {
    if (!B.Legacy.LegacyBiosPresent || Given({"legacy", "bbs"}) != nullptr) return;
    for (size_t I = 0; I < B.Legacy.Bbs.size(); ++I) {
      const BbsEntryDescription &E = B.Legacy.Bbs[I];
      if (E.Bus > 0xFF || E.Device > 0x1F || E.Function > 7) continue;  // names no PCI function
      Require({static_cast<uint8_t>(E.Bus), static_cast<uint8_t>(E.Device), static_cast<uint8_t>(E.Function)},
              {"legacy", "bbs"}, "$.legacy.bbs" + Index(I));
    }
  }
};

}  // namespace

void CheckBoardAcrossSections(const BoardDescription &Board, const json &Root) {
  CheckLanWindow(Board);
  FunctionReferences(Board, Root).Check();
}

}  // namespace sim
