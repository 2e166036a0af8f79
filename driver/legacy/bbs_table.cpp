// Locates the legacy BIOS protocol and the legacy services, then reads the BBS table.
#include "driver/legacy/bbs_table.h"

#include "driver/platform/located_interface.h"

bool LocateBbsTable(BbsTableView *View) {
  auto *LegacyBios = LocateInterfaceAs<EFI_LEGACY_BIOS_PROTOCOL>(&EfiLegacyBiosProtocolGuid);
  if (LegacyBios == nullptr) {
    return false;
  }
  LegacyServicesProtocol *Services = LocateLegacyServices();
  if (Services == nullptr) {
    return false;
  }
  UINT16 HddCount = 0;
  HDD_INFO *HddInfo = nullptr;
  UINT16 BbsCount = 0;
  BBS_TABLE *BbsTable = nullptr;
  if (EFI_ERROR(LegacyBios->GetBbsInfo(LegacyBios, &HddCount, &HddInfo, &BbsCount, &BbsTable))) {
    return false;
  }
  *View = {Services, BbsTable, BbsCount};
  return true;
}
