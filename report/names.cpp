#include "report/names.h"

#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/device_path_protocol.h"
#include "driver/platform/device_record_protocol.h"
#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/legacy_services_protocol.h"
#include "driver/platform/milestone_protocols.h"
#include "driver/platform/pcd_protocol.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "driver/platform/platform_services_protocol.h"
#include "driver/platform/platform_slot_protocol.h"
#include "driver/platform/rendezvous_peer_protocol.h"
#include "driver/platform/section_extraction_handlers.h"
#include "driver/platform/setup_variable.h"
#include "driver/platform/shared_nvs_variable.h"
#include "driver/platform/storage_ready_group.h"
#include "driver/platform/token_access_protocol.h"
#include "driver/platform/uefi_services.h"

namespace report {

namespace {

// Holds the address of a GUID object rather than a copy, so that object must live as long as the
// table is in use.
struct GuidEntry {
  const EFI_GUID *Guid;
  const char *Name;
};

// The scan returns the first match, so order would matter only between equal GUIDs. A string here
// reaches the report as it stands: changing one changes the output wherever that GUID is named.
const GuidEntry KnownGuids[] = {
    {&PcdProtocolGuid, "PcdProtocol"},
    {&EfiDevicePathProtocolGuid, "DevicePathProtocol"},
    {&EfiEventLegacyBootGuid, "EventLegacyBoot"},
    {&EfiEventGroupReadyToBootGuid, "EventGroupReadyToBoot"},
    {&EfiPciEnumerationCompleteGuid, "PciEnumerationComplete"},
    {&MilestoneAProtocolGuid, "MilestoneAProtocol"},
    {&MilestoneBProtocolGuid, "MilestoneBProtocol"},
    {&MilestoneCProtocolGuid, "MilestoneCProtocol"},
    {&HookInterfaceGuid, "HookInterface"},
    {&SharedNvsVariableGuid, "SharedNvsVariable"},
    {&SetupVariableGuid, "SetupVariable"},
    {&EfiGlobalVariableGuid, "EfiGlobalVariable"},
    {&TianoSectionGuid, "TianoSection"},
    {&LegacyServicesProtocolGuid, "LegacyServicesProtocol"},
    {&EfiLegacyBiosProtocolGuid, "LegacyBiosProtocol"},
    {&EfiAcpiSupportProtocolGuid, "AcpiSupportProtocol"},
    {&TokenAccessProtocolGuid, "TokenAccessProtocol"},
    {&TokenNamespaceGuid, "TokenNamespace"},
    {&PlatformServicesProtocolGuid, "PlatformServicesProtocol"},
    {&PlatformSlotProtocolGuid, "PlatformSlotProtocol"},
    {&ControllerReadyProtocolGuid, "ControllerReadyProtocol"},
    {&RendezvousPeerProtocolGuid, "RendezvousPeerProtocol"},
    {&DeviceRecordProtocolGuid, "DeviceRecordProtocol"},
    {&StorageReadyGroupGuid, "StorageReadyGroup"},
    {&EfiPciIoProtocolGuid, "PciIoProtocol"},
};

struct StatusEntry {
  EFI_STATUS Status;
  const char *Name;
};

// A status without an entry is still reportable, since JsonWriter::Status falls back to its hex
// value.
constexpr StatusEntry Statuses[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
};

// UEFI 2.10, 7.2: EFI_MEMORY_TYPE.
const char *const MemoryTypes[] = {"EfiReservedMemoryType", "EfiLoaderCode", "EfiLoaderData",
                                   "EfiBootServicesCode", "EfiBootServicesData", "EfiRuntimeServicesCode",
                                   "EfiRuntimeServicesData", "EfiConventionalMemory", "EfiUnusableMemory",
                                   "EfiACPIReclaimMemory", "EfiACPIMemoryNVS", "EfiMemoryMappedIO",
                                   "EfiMemoryMappedIOPortSpace", "EfiPalCode", "EfiPersistentMemory"};

}  // namespace

// The match is on the GUID's value, not its address, so a copy taken when a call was recorded
// finds its name too.
const char *GuidName(const EFI_GUID &Guid) {
  for (const auto &E : KnownGuids) {
    if (GuidEquals(*E.Guid, Guid)) {
      return E.Name;
    }
  }
  return nullptr;
}

const EFI_GUID *NamedGuid(UINTN I, const char **Name) {
  if (I >= sizeof KnownGuids / sizeof KnownGuids[0]) {
    return nullptr;
  }
  *Name = KnownGuids[I].Name;
  return KnownGuids[I].Guid;
}

// The whole value must match, including the high bit that marks an error: EFI_NOT_FOUND is found,
// but its bare code 14 gives null.
const char *StatusName(EFI_STATUS Status) {
  for (const auto &E : Statuses) {
    if (E.Status == Status) {
      return E.Name;
    }
  }
  return nullptr;
}

const char *MemoryTypeName(UINT64 Type) {
  // The array's position is the type number, so names must stay in numeric order. With 15 names,
  // type 10 gives EfiACPIMemoryNVS and type 15 gives null. Type is unsigned, so a -1 converted by
  // a caller becomes a huge number and gives null as well.
  return Type < sizeof MemoryTypes / sizeof MemoryTypes[0] ? MemoryTypes[Type] : nullptr;
}

}  // namespace report
