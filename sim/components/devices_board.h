// What the board's device models hold: the slot table, the board controller, the PCI I/O
// interfaces on the PCI functions' handles, the readiness provider, the rendezvous peer, the legacy
// platform link, the storage-ready group's members and the device-record provider. The defaults
// are the reference board's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform/uefi_services.h"
#include "models/controller_readiness.h"
#include "models/device_records.h"
#include "models/legacy_platform_link.h"
#include "models/rendezvous_peer.h"
#include "models/slot_table.h"
#include "models/storage_ready_group.h"
#include "sim/machine/pci_bus.h"

namespace sim {

struct PciFunctionDescription;

struct SlotRecordDescription {
  uint64_t EntryTag = 1;
  uint8_t BridgeBus = 0, BridgeDevice = 0, BridgeFunction = 0;  // raw bytes: 0xFF marks "no bridge"
  uint8_t SlotNumber = 0;
};

// The record as PlatformSlotProtocol's table holds it.
inline SlotRecord SlotRecordOf(const SlotRecordDescription &D) {
  SlotRecord R{};
  R.EntryTag = D.EntryTag;
  R.BridgeBus = D.BridgeBus;
  R.BridgeDevice = D.BridgeDevice;
  R.BridgeFunction = D.BridgeFunction;
  R.SlotNumber = D.SlotNumber;
  return R;
}

struct SlotTableDescription {
  // The interface's flags, as the plan holds them; its record count and pointer are set from
  // Records when the plan is made.
  models::SlotTablePlan Table = models::Defaulted<models::SlotTablePlan>(models::SlotTableTable);
  // The four-slot example: NVMe, other storage, SAS, VGA, each behind its own root port.
  std::vector<SlotRecordDescription> Records = {
      {0x1, 0, 0x1C, 0, 0}, {0x2, 0, 0x1C, 2, 4}, {0x3, 0, 0x1C, 3, 7}, {0x4, 0, 0x1C, 4, 2}};
};

struct BoardControllerDescription {
  unsigned BusyReads = 0;  // status reads that answer busy after each submission
  bool BusyForever = false;
};

struct PciIoFailure {
  PciLocation Location;
  std::string Member;  // "GetLocation" or "Pci.Read"
  EFI_STATUS Status = EFI_DEVICE_ERROR;
};

struct PciIoDescription {
  std::vector<PciLocation> Without;  // functions whose handle carries no PCI I/O interface
  std::vector<PciIoFailure> Failures;
};

// A readiness installation: on a PCI function's handle, or on a fresh handle without PCI I/O.
using ReadinessTarget = models::ReadyTargetPlan;

// The reference board's readiness targets: both SATA controllers.
models::ControllerReadinessPlan ReferenceControllersReady();

using HandleQueryMode = models::HandleQuery;

// The reference board's device records: the onboard LAN controller, the second NIC and a SATA
// controller, each with the record's defaults.
models::DeviceRecordsPlan ReferenceDeviceRecords();

struct DevicesBoard {
  SlotTableDescription Slots;
  BoardControllerDescription BoardController;
  PciIoDescription PciIo;
  models::ControllerReadinessPlan ControllersReady = ReferenceControllersReady();
  models::RendezvousPeerPlan Peer = models::Defaulted<models::RendezvousPeerPlan>(models::RendezvousPeerTable);
  models::LegacyPlatformLinkPlan LegacyLink =
      models::Defaulted<models::LegacyPlatformLinkPlan>(models::LegacyPlatformLinkTable);
  // One member at the member's default level.
  models::StorageReadyGroupPlan StorageGroupMembers{1, {models::GroupMemberFields[0].Default}};
  models::DeviceRecordsPlan DeviceRecords = ReferenceDeviceRecords();
};

// The reference board's PCI functions behind these models: the slot root ports and their devices,
// both storage functions, and the second NIC's root port with its controller. (The onboard LAN
// controller at 0:19.0 comes from the onboard LAN model.)
void AddReferenceDevicePci(std::vector<PciFunctionDescription> &Pci);

}  // namespace sim
