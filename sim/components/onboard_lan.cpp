// The onboard LAN controller model. Its BAR0 window is mapped into the physical address space
// while the command register enables memory decoding and BAR0 is a memory BAR with a nonzero base,
// and unmapped otherwise, so loads there return all ones (and are reported as unmapped) while
// decoding is off.
#include "sim/components/onboard_lan.h"

#include "driver/platform/setup_variable.h"
#include "sim/board/field_json.h"
#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr uint16_t CommandRegister = 0x04;
constexpr uint8_t CommandMemorySpace = 1u << 1;
constexpr uint16_t Bar0Register = 0x10;
constexpr uint16_t Bar1Register = 0x14;

// Stores the value low byte first: 0x1234 with two bytes at 0x10 puts 0x34 at 0x10 and 0x12 at
// 0x11. It fills the array directly, without going through OnWrite.
void Put(PciFunction &F, uint16_t Reg, uint32_t Value, unsigned Bytes) {
  for (unsigned I = 0; I < Bytes; ++I) {
    F.Config[Reg + I] = static_cast<uint8_t>(Value >> (8 * I));
  }
}

}  // namespace

// For an absent controller this returns with Function still null, which Report takes as "not
// present". Otherwise the registers are filled before the final UpdateDecode, so a board that
// starts with memory decoding on and a usable BAR0 has its window mapped from the start.
void OnboardLan::Attach(Simulator &S) {
  const OnboardLanBoard &B = S.Board().AcpiSetup.OnboardLan;
  if (!B.Present) {
    return;
  }
  Sim = &S;
  Function = S.Pci().Find(OnboardLanLocation);
  if (Function == nullptr) {
    // A "pci" entry at 0:19.0 keeps its own configuration; otherwise this section gives it.
    Function = &S.Pci().Add(OnboardLanLocation);
    Put(*Function, 0x00, B.VendorId, 2);
    Put(*Function, 0x02, B.DeviceId, 2);
    Put(*Function, CommandRegister, B.Command, 2);
    // One four-byte value covers the revision at 0x08 and the class code at 0x09 to 0x0B: revision
    // 0x05 with class 0x020000 gives 0x02000005.
    Put(*Function, 0x08, B.Revision | B.ClassCode << 8, 4);
    Put(*Function, Bar0Register, B.Bar0, 4);
    Put(*Function, Bar1Register, B.Bar1, 4);
  }
  CommandAtStart = Function->Config[CommandRegister];
  auto Previous = Function->OnWrite;
  // The hook already on the function runs first and is kept, since a function from the board's own
  // "pci" entry may have one.
  Function->OnWrite = [this, Previous](uint16_t Reg, unsigned Bytes) {
    if (Previous) {
      Previous(Reg, Bytes);
    }
    // True when the write covers the byte at 0x04: four bytes at 0x04 or two at 0x03 count, one
    // byte at 0x05 does not. The logged width is in bits.
    if (Reg <= CommandRegister && Reg + Bytes > CommandRegister) {
      Writes.push_back({8 * Bytes, Function->Config[CommandRegister]});
    }
    // Runs after any configuration write, not just command writes, because a new BAR value moves
    // the window too.
    UpdateDecode();
  };
  UpdateDecode();
}

// Works out where the window belongs from the current registers and changes the mapping only if
// that differs from Mapped, so repeated calls are harmless. Zero stands for "not mapped", which is
// why a zero base cannot decode. An I/O BAR, with bit 0 set, leaves the base at zero.
void OnboardLan::UpdateDecode() {
  uint32_t Bar0 = Function->Read(Bar0Register, 4);
  uint64_t Base = 0;
  if ((Bar0 & 1) == 0) {
    // The low four bits are flags, not address. Type bits equal to 4 mark a 64-bit BAR, whose
    // upper half is in BAR1: BAR0 0xF7F00004 with BAR1 1 gives 0x1F7F00000.
    Base = Bar0 & ~0xFull;
    if ((Bar0 & 6) == 4) {
      Base |= static_cast<uint64_t>(Function->Read(Bar1Register, 4)) << 32;
    }
  }
  bool Decode = (Function->Config[CommandRegister] & CommandMemorySpace) != 0 && Base != 0;
  uint64_t Want = Decode ? Base : 0;
  if (Want == Mapped) {
    return;
  }
  // The old window goes before the new one is mapped, so a moved BAR does not leave the device at
  // two addresses.
  if (Mapped != 0) {
    Sim->Memory().UnmapDevice(this);
  }
  if (Want != 0) {
    Sim->Memory().MapDevice(Want, Sim->Board().AcpiSetup.OnboardLan.WindowSize, "onboard LAN registers", this);
  }
  Mapped = Want;
}

// Builds the value low byte first, and offsets outside the station address contribute zero. With a
// six-byte address, a four-byte read at 0x44 returns its last two bytes in bits 0 to 15 and zeros
// above. Bytes must not exceed 8, or the shift would pass the width of the value.
uint64_t OnboardLan::Read(uint64_t Offset, unsigned Bytes) {
  const auto &Address = Sim->Board().AcpiSetup.OnboardLan.StationAddress;
  uint64_t Value = 0;
  for (unsigned I = 0; I < Bytes; ++I) {
    uint64_t At = Offset + I;
    if (At >= OnboardLanStationAddressOffset && At < OnboardLanStationAddressOffset + Address.size()) {
      Value |= static_cast<uint64_t>(Address[At - OnboardLanStationAddressOffset]) << (8 * I);
    }
  }
  return Value;
}

void ReadOnboardLanSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  OnboardLanBoard &L = Board.AcpiSetup.OnboardLan;
  ObjectReader R(Value, Path);
  for (const models::Field &F : OnboardLanFields) {
    if (R.Has(F.Key)) ReadField(F, R.Get(F.Key), R.PathOf(F.Key), &L, {});
  }
  if (R.Has("station_address")) {
    L.StationAddress = ReadMacAddress(R.Get("station_address"), R.PathOf("station_address"));
  }
  R.Done();
}

void WriteOnboardLanSection(const BoardDescription &Board, json &Root) {
  const OnboardLanBoard &L = Board.AcpiSetup.OnboardLan;
  json Section = board_json::WriteRecord(OnboardLanTable, &L);
  Section["station_address"] = Hex(L.StationAddress.data(), L.StationAddress.size());
  Root["onboard_lan"] = Section;
}

}  // namespace sim
