#include "sim/board/board_checks.h"

#include <string>
#include <vector>

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"

namespace sim {

namespace {

using board_json::Fail;

// The machine's fixed windows (sim/simulator.cpp): the F segment and the ECAM window.
constexpr uint64_t FSegmentBase = 0xF0000;
constexpr uint64_t FSegmentSize = 0x10000;
constexpr uint64_t EcamWindowSize = 256ull << 20;
// BAR0's memory-space decode bits (PCI 3.0, 6.2.5.1).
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

}  // namespace

void CheckBoardAcrossSections(const BoardDescription &Board) {
  CheckLanWindow(Board);
}

}  // namespace sim
