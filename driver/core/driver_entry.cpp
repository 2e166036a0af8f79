// The image entry point: records the service tables, starts the section-extraction registry,
// reads the enhanced configuration base, then hands over to the hook dispatcher, whose status
// (that of publishing the hook interface) is the entry point's result.
#include "driver/core/driver_entry.h"
#include "driver/core/hooks.h"
#include "driver/platform/pci_express_base.h"
#include "driver/platform/service_context.h"
#include "driver/sections/section_registry.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ServiceContext.ImageHandle = ImageHandle;
  ServiceContext.SystemTable = SystemTable;
  ServiceContext.BootServices = SystemTable->BootServices;
  ServiceContext.RuntimeServices = SystemTable->RuntimeServices;

  StartSectionExtraction();

  PCD_PROTOCOL *Db = GetPlatformConfigDb();
  if (Db != nullptr) {
    PciExpressBase = Db->Get64(PciExpressBaseToken);
  }

  return RunModuleEntry(ImageHandle, SystemTable);
}
