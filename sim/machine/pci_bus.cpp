#include "sim/machine/pci_bus.h"

#include <cstdio>

#include "driver/platform/pci_access.h"

namespace sim {

std::string FormatLocation(const PciLocation &L) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%02X:%02X.%X", L.Bus, L.Device, L.Function);
  return Buf;
}

static uint32_t AllOnes(unsigned Bytes) { return Bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Bytes)) - 1; }

// Assembles the value lowest byte first; bytes past the end of the space read as zero.
uint32_t PciFunction::Read(uint16_t Reg, unsigned Bytes) const {
  uint32_t Value = 0;
  for (unsigned I = 0; I < Bytes && Reg + I < Config.size(); ++I) {
    Value |= static_cast<uint32_t>(Config[Reg + I]) << (8 * I);
  }
  return Value;
}

void PciFunction::Write(uint16_t Reg, unsigned Bytes, uint32_t Value) {
  for (unsigned I = 0; I < Bytes && Reg + I < Config.size(); ++I) {
    if (Writable[Reg + I]) {
      Config[Reg + I] = static_cast<uint8_t>(Value >> (8 * I));
    }
  }
  // The hook runs after the bytes are stored, so it sees the new contents, and runs even if the
  // mask blocked all of them.
  if (OnWrite) {
    OnWrite(Reg, Bytes);
  }
}

// The returned reference stays valid as more functions are added, because map elements do not
// move.
PciFunction &PciBus::Add(PciLocation Location) {
  PciFunction &F = All[Location];
  F.Config.fill(0);
  // Command and status, cache line, latency, BARs, interrupt line, bridge bus numbers.
  for (uint16_t R : {0x04, 0x05, 0x0C, 0x0D, 0x3C}) {
    F.Writable[R] = true;
  }
  for (uint16_t R = 0x10; R < 0x28; ++R) {
    F.Writable[R] = true;
  }
  for (uint16_t R = 0x40; R < 0x1000; ++R) {
    F.Writable[R] = true;
  }
  return F;
}

PciFunction *PciBus::Find(PciLocation Location) {
  auto It = All.find(Location);
  return It == All.end() ? nullptr : &It->second;
}

bool PciBus::DataAccess(uint16_t Port, PciFunction *&Function, uint16_t &Reg) {
  if (!CfgAddressEnabled(Address)) {
    return false;
  }
  PciLocation L{CfgAddressBus(Address), CfgAddressDevice(Address), CfgAddressFunction(Address)};
  Function = Find(L);
  Reg = static_cast<uint16_t>(CfgAddressRegister(Address) | (Port - PciConfigDataPort));
  return Function != nullptr;
}

uint32_t PciBus::In(uint16_t Port, unsigned Bytes) {
  if (Port == PciConfigAddressPort && Bytes == 4) {
    return Address;
  }
  PciFunction *F = nullptr;
  uint16_t Reg = 0;
  if (Port >= PciConfigDataPort && DataAccess(Port, F, Reg)) {
    return F->Read(Reg, Bytes);
  }
  return AllOnes(Bytes);
}

void PciBus::Out(uint16_t Port, unsigned Bytes, uint32_t Value) {
  if (Port == PciConfigAddressPort && Bytes == 4) {
    Address = Value;
    return;
  }
  PciFunction *F = nullptr;
  uint16_t Reg = 0;
  if (Port >= PciConfigDataPort && DataAccess(Port, F, Reg)) {
    F->Write(Reg, Bytes, Value);
  }
}

// Offset 0xFA040 gives bus 0, device 0x1F, function 2, register 0x40.
uint64_t PciBus::Read(uint64_t Offset, unsigned Bytes) {
  PciLocation L{static_cast<uint8_t>(Offset >> 20), static_cast<uint8_t>((Offset >> 15) & 0x1F),
                static_cast<uint8_t>((Offset >> 12) & 7)};
  PciFunction *F = Find(L);
  if (F == nullptr) {
    return Bytes == 8 ? ~0ull : AllOnes(Bytes);
  }
  return F->Read(static_cast<uint16_t>(Offset & 0xFFF), Bytes);
}

void PciBus::Write(uint64_t Offset, unsigned Bytes, uint64_t Value) {
  PciLocation L{static_cast<uint8_t>(Offset >> 20), static_cast<uint8_t>((Offset >> 15) & 0x1F),
                static_cast<uint8_t>((Offset >> 12) & 7)};
  if (PciFunction *F = Find(L)) {
    F->Write(static_cast<uint16_t>(Offset & 0xFFF), Bytes, static_cast<uint32_t>(Value));
  }
}

}  // namespace sim
