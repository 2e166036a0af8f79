// The platform's slot table and the devices behind it, as the slot protocol would hand them over:
// the records, followed by the terminating record of zeros. Input, 8 bytes per record (at most
// 32): the entry tag (2 bytes), the bridge's bus, device and function bytes (raw: 0xFF is "no
// bridge"), the slot number, the bridge's secondary bus and the class of the device at function 0
// of that bus. Each named bridge and its device are added to the board where nothing sits there
// yet. The board boots through pci-enumeration-complete (the slot report); the boot keeps the
// firmware invariants.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

namespace {

constexpr size_t RecordBytes = 8;
constexpr size_t MostRecords = 32;
constexpr uint8_t BridgeHeaderType = 0x01;
constexpr uint16_t SecondaryBusRegister = 0x19;
constexpr uint32_t BridgeClass = 0x060400;
// Classes the report tells apart, then whatever the byte gives.
constexpr uint32_t DeviceClasses[] = {0x030000, 0x000100, 0x010802, 0x018000, 0x010700, 0x020000};

bool Taken(const std::vector<sim::PciFunctionDescription> &Pci, sim::PciLocation L) {
  for (const auto &F : Pci) {
    if (F.Location == L) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.Devices.Slots.Records.clear();
  Board.Devices.Slots.Table.Terminated = true;
  for (size_t At = 0; At + RecordBytes <= Size && Board.Devices.Slots.Records.size() < MostRecords;
       At += RecordBytes) {
    const uint8_t *R = Data + At;
    sim::SlotRecordDescription Slot;
    Slot.EntryTag = static_cast<uint64_t>(R[0] | R[1] << 8);
    if (Slot.EntryTag == 0) Slot.EntryTag = 1;  // a zero tag would be the terminating record
    Slot.BridgeBus = R[2], Slot.BridgeDevice = R[3], Slot.BridgeFunction = R[4];
    Slot.SlotNumber = R[5];
    Board.Devices.Slots.Records.push_back(Slot);
    if (R[3] >= 32 || R[4] >= 8) continue;  // names no function the bus can hold
    sim::PciLocation Bridge{R[2], R[3], R[4]}, Device{R[6], 0, 0};
    if (!Taken(Board.Pci, Bridge)) {
      sim::PciFunctionDescription F;
      F.Location = Bridge;
      F.DeviceId = 0x1234;
      F.ClassCode = BridgeClass;
      F.HeaderType = BridgeHeaderType;
      F.Bytes = {{SecondaryBusRegister, R[6]}};
      Board.Pci.push_back(F);
    }
    if (!Taken(Board.Pci, Device)) {
      sim::PciFunctionDescription F;
      F.Location = Device;
      F.DeviceId = 0x5678;
      size_t Kind = R[7] % (sizeof DeviceClasses / sizeof DeviceClasses[0] + 1);
      F.ClassCode = Kind < sizeof DeviceClasses / sizeof DeviceClasses[0] ? DeviceClasses[Kind] : R[7] * 0x10101u;
      Board.Pci.push_back(F);
    }
  }
  Board.Script = {{"entry"}, {"pci-enumeration-complete"}};
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  return 0;
}
