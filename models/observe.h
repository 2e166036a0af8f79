// What the driver observably did to the board's interfaces, as the models saw it: the records of
// report/observed_areas.h filled once for both sides from the board's models. Each side then adds
// what only it can see (the legacy-region register's writes, the LAN controller, the mailbox
// bytes, the controllers connected) and hands the records to the one report writer.
#pragma once

#include "models/board_models.h"
#include "report/observed_areas.h"

namespace models {

// Where the records point: the side provides the BBS and removal arrays (the table can be long).
struct AreaStorage {
  report::ObservedRemoval *Removals;
  UINTN RemovalCapacity;
  report::ObservedBbsEntry *Bbs;
  UINTN BbsCapacity;
  UINT8 FSegmentNow[FSegmentSize];
  char Signatures[4 * AcpiTableCapacity];
  report::ObservedTokenAccess TokenAccesses[64];
  report::ObservedTokenValue TokenValues[TokenCapacity];
  report::ObservedServiceCall ServiceCalls[16];
  report::ObservedGroupMember Members[GroupMemberCapacity];
  report::ObservedHandleQuery Queries[16];
  report::ObservedDeviceRecord Records[DeviceRecordCapacity];
};

// Fills the legacy, ACPI, token, platform-services and device areas of Areas from M.
VOID ObserveModels(const BoardModels &M, report::ObservedAreas &Areas, AreaStorage &Storage);

}  // namespace models
