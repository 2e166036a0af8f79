#include "models/legacy_services.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

namespace {

// Volatile makes the read-back in Install fetch the bytes from memory instead of reusing the
// values just written.
volatile UINT8 *FSegment() { return reinterpret_cast<volatile UINT8 *>(FSegmentBase); }

// The chipset opens the F segment as one granule: any range inside it opens all of it.
bool InsideFSegment(UINT32 Start, UINT32 Length) {
  // The sum is taken in 64 bits: 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass. The whole
  // segment, 0xF0000 plus 0x10000, just fits, while 0xF8000 with the same length is refused.
  return Start >= FSegmentBase && Length != 0 && UINT64{Start} + Length <= FSegmentBase + FSegmentSize;
}

}  // namespace

VOID LegacyServices::Install(const LegacyServicesPlan &Plan) {
  Board = Plan;
  if (Plan.Image != nullptr) {
    env::SetFSegmentWritable(true);
    for (UINTN I = 0; I < FSegmentSize; ++I) FSegment()[I] = Plan.Image[I];
    env::SetFSegmentWritable(false);
    Loaded = true;
    // Compared after the segment is read-only again, and stopped at the first byte that differs.
    for (UINTN I = 0; I < FSegmentSize && Loaded; ++I) Loaded = FSegment()[I] == Plan.Image[I];
  }
  VOID *Uncalled = reinterpret_cast<VOID *>(&UncalledMember);
  // The order is that of the protocol's members: 4 is RemoveBbsEntry, 6 opens and 7 closes.
  Protocol = {Uncalled, Uncalled, Uncalled, RemoveBbsEntry, Uncalled, OpenLegacyRegion, CloseLegacyRegion};
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(LegacyServicesProtocolGuid, &Protocol, &Handle);
  }
}

EFI_STATUS EFIAPI LegacyServices::UncalledMember() {
  env::UncalledMember("legacy-services", "LegacyServicesProtocol", 0, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LegacyServices::OpenLegacyRegion(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Output1,
                                                   UINT32 *Output2) {
  LegacyServices &Self = env::Models().Legacy;
  MemberCall C(MemberId::OpenLegacyRegion, __builtin_return_address(0), {RegionStart, RegionLength, U(Output1), U(Output2)});
  return C.Serve(
      [&]() -> EFI_STATUS {
        if (!InsideFSegment(RegionStart, RegionLength)) return EFI_INVALID_PARAMETER;
        env::SetFSegmentWritable(true);
        Self.Open = true;
        // The output words report the granule that was opened.
        if (Output1 != nullptr) *Output1 = static_cast<UINT32>(FSegmentBase);
        if (Output2 != nullptr) *Output2 = static_cast<UINT32>(FSegmentSize);
        return EFI_SUCCESS;
      },
      // The register write did not happen: the segment stays read-only.
      [&](EFI_STATUS) { Self.OpenFaulted = true; });
}

EFI_STATUS EFIAPI LegacyServices::CloseLegacyRegion(UINT32 RegionStart, UINT32 RegionLength) {
  LegacyServices &Self = env::Models().Legacy;
  MemberCall C(MemberId::CloseLegacyRegion, __builtin_return_address(0), {RegionStart, RegionLength});
  Self.OpenFaulted = false;
  return C.Serve([&]() -> EFI_STATUS {
    if (!InsideFSegment(RegionStart, RegionLength)) return EFI_INVALID_PARAMETER;
    env::SetFSegmentWritable(false);
    Self.Open = false;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI LegacyServices::RemoveBbsEntry(LegacyServicesProtocol *This, UINT8 EntryIndex) {
  LegacyServices &Self = env::Models().Legacy;
  LegacyBios &Bios = env::Models().Bios;
  MemberCall C(MemberId::RemoveBbsEntry, __builtin_return_address(0), {U(This), EntryIndex});
  BbsRemovalRecord Record{};
  Record.Index = EntryIndex;
  Record.Status = C.Serve(
      [&]() -> EFI_STATUS {
        if (This != &Self.Protocol || Bios.Table() == nullptr || EntryIndex >= Bios.Count()) {
          return EFI_INVALID_PARAMETER;
        }
        BBS_TABLE *Entry = &Bios.Table()[EntryIndex];
        Record.HasEntry = true;
        CopyBytes(&Record.Entry, Entry, sizeof *Entry);
        if (Self.Board.Compact) {
          Bios.Compact(EntryIndex);
        } else {
          Entry->BootPriority = BbsIgnoreEntry;
        }
        return EFI_SUCCESS;
      },
      [&](EFI_STATUS) { Record.Injected = true; });
  Self.Removed.Add(Record);
  return Record.Status;
}

}  // namespace models
