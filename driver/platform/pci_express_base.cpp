// Enhanced configuration base: read once at entry, asked again while it is still unknown.
#include "driver/platform/located_interface.h"
#include "driver/platform/pci_express_base.h"


DRIVER_STATE UINT64 PciExpressBase;
DRIVER_STATE static PCD_PROTOCOL *PlatformConfigDb;

PCD_PROTOCOL *GetPlatformConfigDb() {
  if (PlatformConfigDb == nullptr) {
    PlatformConfigDb = LocateInterfaceAs<PCD_PROTOCOL>(&PcdProtocolGuid);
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
