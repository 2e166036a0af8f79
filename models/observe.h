// What the driver observably did to the board's interfaces, as the models saw it: the records of
// report/observed_areas.h filled once for both sides from the board's models. Each side then adds
// what only it can see (the legacy-region register's writes, the LAN controller, the mailbox
// bytes, the controllers connected) and hands the records to the one report writer.
#pragma once

#include "models/board_models.h"
#include "report/observed_areas.h"

namespace models {

// The capacity of a model's record list, taken from the list's own type, so the arrays below hold
// every record the model can keep and no capacity is written twice.
template <typename List> struct CapacityOf;
template <typename T, UINTN N> struct CapacityOf<Records<T, N>> {
  static constexpr UINTN Value = N;
};
template <typename T, UINTN N> struct CapacityOf<const Records<T, N> &> : CapacityOf<Records<T, N>> {};
template <typename Model, typename List> constexpr UINTN LogCapacity(List (Model::*)() const) {
  return CapacityOf<List>::Value;
}

// Where the records point: the side provides the BBS and removal arrays (the table can be long).
struct AreaStorage {
  report::ObservedRemoval *Removals;
  UINTN RemovalCapacity;
  report::ObservedBbsEntry *Bbs;
  UINTN BbsCapacity;
  UINT8 FSegmentNow[FSegmentSize];
  char Signatures[4 * AcpiTableCapacity];
  report::ObservedTokenAccess TokenAccesses[LogCapacity(&TokenStore::Accesses)];
  report::ObservedTokenValue TokenValues[TokenCapacity];
  report::ObservedServiceCall ServiceCalls[LogCapacity(&PlatformServices::Calls)];
  report::ObservedGroupMember Members[GroupMemberCapacity];
  report::ObservedHandleQuery Queries[LogCapacity(&LegacyPlatformLink::Queries)];
  report::ObservedDeviceRecord Records[DeviceRecordCapacity];
};

// Fills the legacy, ACPI, token, platform-services and device areas of Areas from M. Every array
// is filled up to its length and no further, whatever the models hold.
VOID ObserveModels(const BoardModels &M, report::ObservedAreas &Areas, AreaStorage &Storage);

}  // namespace models
