/*
 * Builds the device records in board memory, publishes them on the handles of their PCI functions
 * and later tells whether bytes other than the flag were changed. Install allocates and fills the
 * records, and InstallRecords, run by the step, publishes them. The snapshot in Initial links the
 * two ends: it is taken at lookup and compared in OtherBytesUnchanged.
 */
#include "models/device_records.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

EFI_STATUS DeviceRecords::Install(const DeviceRecordsPlan &Plan) {
  Board = Plan;
  for (UINTN I = 0; I < Plan.Count; ++I) {
    const DeviceRecordPlan &P = Plan.Records[I];
    DeviceRecordState &S = States[I];
    S.Record = static_cast<DeviceRecord *>(env::AllocateBoardMemory(DeviceRecordBytes));
    // The entries after this one keep a null Record, which FindFunction and OtherBytesUnchanged
    // both check for.
    if (S.Record == nullptr) return EFI_OUT_OF_RESOURCES;
    S.Record->DeviceFlag = P.Flag;
    FindFunction(I);
  }
  return EFI_SUCCESS;
}

// The record's function and its PCI I/O, once the machine has it: in a dispatched boot the PCI bus
// driver makes the functions' handles after the board is installed.
VOID DeviceRecords::FindFunction(UINTN I) {
  const DeviceRecordPlan &P = Board.Records[I];
  DeviceRecordState &S = States[I];
  if (S.Record == nullptr) {
    return;  // its memory was never given
  }
  S.Handle = env::PciFunctionHandle(P.At);
  S.Found = S.Handle != nullptr;
  S.Record->PciIo = P.PciIo && S.Found ? env::PciIoOf(P.At) : nullptr;
  // Taken after the flag and PciIo are written, so the provider's own writes don't count as
  // changes.
  CopyBytes(S.Initial, S.Record, DeviceRecordBytes);
}

VOID DeviceRecords::InstallRecords() {
  for (UINTN I = 0; I < Board.Count; ++I) {
    const DeviceRecordPlan &P = Board.Records[I];
    DeviceRecordState &S = States[I];
    S.Attempted = true;
    // Once the function is found the lookup isn't repeated; another one would take a new snapshot
    // and hide what had been written to the record since.
    if (!S.Found && !S.Installed) {
      FindFunction(I);
    }
    if (!S.Found) {
      S.LastStatus = EFI_NOT_FOUND;  // the machine has no such function
      continue;
    }
    VOID *Interface = P.NullInterface ? nullptr : S.Record;
    S.LastStatus = S.Installed ? env::ReinstallInterface(S.Handle, DeviceRecordProtocolGuid, Interface)
                               : env::InstallInterface(&S.Handle, DeviceRecordProtocolGuid, Interface);
    if (!EFI_ERROR(S.LastStatus)) {
      S.Installed = true;
      ++S.Installations;
    }
  }
}

VOID DeviceRecords::RunStep() {
  if (Board.FromNotification) {
    env::RunFromCallbackNotification([] { env::Models().Records.InstallRecords(); });
  } else {
    InstallRecords();
  }
}

bool DeviceRecords::OtherBytesUnchanged(UINTN I) const {
  const auto *Now = reinterpret_cast<const UINT8 *>(States[I].Record);
  // A record without memory counts as unchanged, since the loop ends at once on a null pointer.
  for (UINTN B = 0; Now != nullptr && B < DeviceRecordBytes; ++B) {
    if (B != offsetof(DeviceRecord, DeviceFlag) && Now[B] != States[I].Initial[B]) return false;
  }
  return true;
}

}  // namespace models
