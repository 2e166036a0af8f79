#include "models/legacy_bios.h"

#include "driver/platform/device_path_protocol.h"
#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

EFI_STATUS LegacyBios::Install(const LegacyBiosPlan &Plan) {
  Board = Plan;
  // At least one slot is requested, so a board without paths doesn't ask for zero bytes and take a
  // null answer for lack of memory.
  UINTN Paths = Plan.PathCount == 0 ? 1 : Plan.PathCount;
  PathHandles = static_cast<EFI_HANDLE *>(env::AllocateBoardMemory(Paths * sizeof(EFI_HANDLE)));
  PathResults = static_cast<EFI_STATUS *>(env::AllocateBoardMemory(Paths * sizeof(EFI_STATUS)));
  Entries = static_cast<BBS_TABLE *>(env::AllocateBoardMemory(Plan.BbsCount * sizeof(BBS_TABLE)));
  if (PathHandles == nullptr || PathResults == nullptr || Entries == nullptr) {
    return InstallResult = EFI_OUT_OF_RESOURCES;
  }
  for (UINTN I = 0; I < Plan.PathCount; ++I) {
    // A path whose copy can't be allocated keeps a null handle, and its entry then holds zero in
    // both fields.
    PathHandles[I] = nullptr;
    VOID *Copy = env::AllocateBoardMemory(Plan.Paths[I].Size);
    PathResults[I] = Copy == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    if (Copy != nullptr) {
      CopyBytes(Copy, Plan.Paths[I].Bytes, Plan.Paths[I].Size);
      PathResults[I] = env::InstallOnNewHandle(EfiDevicePathProtocolGuid, Copy, &PathHandles[I]);
    }
  }
  for (UINTN I = 0; I < Plan.BbsCount; ++I) {
    // Works on a copy because the plan is const. A handle of 0x17E5A2018 is split into IBV1
    // 0x7E5A2018 and IBV2 0x1.
    BBS_TABLE E = Plan.Bbs[I].Entry;
    if (Plan.Bbs[I].Path >= 0 && static_cast<UINTN>(Plan.Bbs[I].Path) < Plan.PathCount) {
      UINT64 Handle = U(PathHandles[Plan.Bbs[I].Path]);
      E.IBV1 = static_cast<UINT32>(Handle);
      E.IBV2 = static_cast<UINT32>(Handle >> 32);
    }
    CopyBytes(&Entries[I], &E, sizeof E);
  }
  EntryCount = static_cast<UINT16>(Plan.BbsCount);
  VOID *Uncalled = reinterpret_cast<VOID *>(&UncalledMember);
  // The initializer goes by position: GetBbsInfo has to stay seventh of the twelve, and a call
  // through another slot ends in UncalledMember.
  Bios.Bios = {Uncalled, Uncalled, Uncalled, Uncalled, Uncalled, Uncalled,
               GetBbsInfo, Uncalled, Uncalled, Uncalled, Uncalled, Uncalled};
  // Without Present, InstallResult stays EFI_NOT_FOUND, though the table is laid out and can still
  // be read through Table().
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(EfiLegacyBiosProtocolGuid, &Bios.Bios, &Handle);
  }
  return EFI_SUCCESS;
}

// Index must be below EntryCount, which RemoveBbsEntry checks first. With four entries and Index
// 1, entry 2 moves to slot 1 and entry 3 to slot 2, slot 3 is zeroed and the count becomes 3.
VOID LegacyBios::Compact(UINT16 Index) {
  for (UINT16 I = Index; I + 1 < EntryCount; ++I) CopyBytes(&Entries[I], &Entries[I + 1], sizeof(BBS_TABLE));
  BBS_TABLE Zero{};
  CopyBytes(&Entries[EntryCount - 1], &Zero, sizeof Zero);
  --EntryCount;
}

INTN LegacyBios::PathOf(const BBS_TABLE &Entry) const {
  UINT64 Handle = static_cast<UINT64>(Entry.IBV1) | static_cast<UINT64>(Entry.IBV2) << 32;
  // Zero is left out because a path that failed to install also has a null handle and would
  // otherwise match.
  for (UINTN P = 0; Handle != 0 && P < Board.PathCount; ++P) {
    if (Handle == U(PathHandles[P])) return static_cast<INTN>(P);
  }
  return -1;
}

EFI_STATUS EFIAPI LegacyBios::UncalledMember() {
  env::UncalledMember("legacy-bios", "EFI_LEGACY_BIOS_PROTOCOL", 0, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LegacyBios::GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                         UINT16 *BbsCount, BBS_TABLE **BbsTable) {
  LegacyBios &Self = env::Models().Bios;
  MemberCall C(MemberId::GetBbsInfo, __builtin_return_address(0), {U(This), U(HddCount), U(HddInfo), U(BbsCount), U(BbsTable)});
  return C.Serve([&]() -> EFI_STATUS {
    if (This != &Self.Bios.Bios || HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr ||
        BbsTable == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *HddCount = 0;
    *HddInfo = nullptr;
    *BbsCount = Self.EntryCount;
    *BbsTable = Self.Entries;
    C.Out(Self.EntryCount);
    return EFI_SUCCESS;
  });
}

}  // namespace models
