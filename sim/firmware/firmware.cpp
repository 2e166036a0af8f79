// Construction of the firmware's tables, the active-instance pointer and the violation list.
#include "sim/firmware/firmware.h"

#include <stdexcept>

#include "sim/machine/physical_memory.h"

namespace sim {

namespace {
// One instance serves the whole program at a time; the pointer does not own it.
Firmware *Active = nullptr;
}

Firmware &ActiveFirmware() {
  if (Active == nullptr) {
    throw std::logic_error("a firmware service was called outside a simulated boot");
  }
  return *Active;
}

void SetActiveFirmware(Firmware *Instance) { Active = Instance; }

Firmware::Firmware(PhysicalMemory &Memory, uint64_t RamBase, uint64_t RamSize, FirmwareProfile Profile)
    : Memory(Memory), ProfileSettings(std::move(Profile)), RamBase(RamBase), RamSize(RamSize) {
  FillServiceTables(Boot, Runtime);
  System.Hdr.Signature = 0x5453595320494249ull;  // "IBI SYST"
  System.Hdr.Revision = (2u << 16) | 100u;        // UEFI 2.10
  System.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  System.BootServices = &Boot;
  System.RuntimeServices = &Runtime;
  Log.ContextSource = &CodeContext;
  Log.TriggerSource = &CodeTrigger;
}

Firmware::~Firmware() {
  for (auto &[Block, Info] : PoolBlocks) {
    // Freed blocks remain in the map with their mark, so only those still live are released here.
    if (!Info.Freed) {
      ::operator delete(Block);
    }
  }
}

void Firmware::AddViolation(std::string Kind, std::string Message, bool CausedByFault) {
  Violations.push_back({std::move(Kind), std::move(Message), CausedByFault, StepOrdinal});
}

EFI_STATUS Firmware::Stall(UINTN Microseconds) {
  // Only the virtual clock advances; no real time is spent waiting.
  Clock += Microseconds;
  return EFI_SUCCESS;
}

// Binds no driver: a known handle is recorded and reported as success, and the other arguments are
// ignored.
EFI_STATUS Firmware::ConnectController(EFI_HANDLE Controller, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  if (FindHandle(Controller) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ConnectedControllers.push_back(Controller);
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (size_t I = 0; I < ConfigTable.size(); ++I) {
    if (GuidEquals(ConfigTable[I].VendorGuid, *Guid)) {
      // A null table removes the entry, while any other replaces its pointer in place. A null
      // table for an unknown GUID gives EFI_NOT_FOUND below.
      if (Table == nullptr) {
        ConfigTable.erase(ConfigTable.begin() + static_cast<long>(I));
      } else {
        ConfigTable[I].VendorTable = Table;
      }
      UpdateConfigurationTable();
      return EFI_SUCCESS;
    }
  }
  if (Table == nullptr) {
    return EFI_NOT_FOUND;
  }
  ConfigTable.push_back({*Guid, Table});
  UpdateConfigurationTable();
  return EFI_SUCCESS;
}

// Has to follow every change to ConfigTable, since growth may move its storage and leave the
// system table with an old address and count.
void Firmware::UpdateConfigurationTable() {
  System.NumberOfTableEntries = ConfigTable.size();
  System.ConfigurationTable = ConfigTable.empty() ? nullptr : ConfigTable.data();
}

}  // namespace sim
