// Enhanced configuration base: read once at entry, asked again while it is still unknown.
#include "driver/platform/pci_express_base.h"

#include "driver/platform/service_context.h"

DRIVER_STATE UINT64 PciExpressBase;
DRIVER_STATE static PCD_PROTOCOL *PlatformConfigDb;

PCD_PROTOCOL *GetPlatformConfigDb() {
  if (PlatformConfigDb == nullptr) {
    (void)ServiceContext.BootServices->LocateProtocol(&PcdProtocolGuid, nullptr,
                                                      reinterpret_cast<VOID **>(&PlatformConfigDb));
  }
  return PlatformConfigDb;
}

UINT64 GetPciExpressBase() {
  if (PciExpressBase != 0) {
    return PciExpressBase;
  }
  PCD_PROTOCOL *Db = GetPlatformConfigDb();
  return Db == nullptr ? 0 : Db->Get64(PciExpressBaseToken);
}
