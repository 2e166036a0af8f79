// Locating LegacyServicesProtocol and opening and closing its F-segment window, always the whole
// segment (0xF0000, 0x10000).
#include "driver/legacy/legacy_services.h"

#include "driver/platform/located_interface.h"

LegacyServicesProtocol *LocateLegacyServices() {
  return LocateInterfaceAs<LegacyServicesProtocol>(&LegacyServicesProtocolGuid);
}

VOID OpenFSegment(LegacyServicesProtocol *Services) {
  UINT32 Output1 = 0;
  UINT32 Output2 = 0;
  (void)Services->OpenLegacyRegion(LegacyRegionStart, LegacyRegionLength, &Output1, &Output2);
}

VOID CloseFSegment(LegacyServicesProtocol *Services) {
  (void)Services->CloseLegacyRegion(LegacyRegionStart, LegacyRegionLength);
}
