#include "models/legacy_platform_link.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

VOID LegacyPlatformLink::Install(const LegacyPlatformLinkPlan &Board) {
  Plan = Board;
  Link = {reinterpret_cast<VOID *>(&UncalledMember), PlatformHandleQuery};
  env::Models().Bios.Instance().LegacyPlatformLink = Plan.Link ? &Link : nullptr;
}

EFI_STATUS EFIAPI LegacyPlatformLink::UncalledMember() {
  env::UncalledMember("legacy-platform-link", "LEGACY_PLATFORM_LINK", 0, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LegacyPlatformLink::PlatformHandleQuery(LEGACY_PLATFORM_LINK *This, UINT32 Mode, UINT16 Type,
                                                          EFI_HANDLE **HandleBuffer, UINTN *HandleCount,
                                                          VOID **AdditionalData) {
  LegacyPlatformLink &Self = env::Models().Link;
  MemberCall C(MemberId::PlatformHandleQuery, __builtin_return_address(0),
               {U(This), Mode, Type, U(HandleBuffer), U(HandleCount), U(AdditionalData)});
  EFI_STATUS Status = C.Serve([&]() -> EFI_STATUS {
    if (HandleBuffer == nullptr || HandleCount == nullptr) return EFI_INVALID_PARAMETER;
    if (Self.Plan.Query == HandleQuery::Fails) return Self.Plan.FailStatus;
    if (Self.Plan.Query == HandleQuery::None) {
      *HandleCount = 0;
      return EFI_SUCCESS;
    }
    EFI_HANDLE Named = env::PciFunctionHandle(Self.Plan.Handle);
    if (Named == nullptr) return EFI_NOT_FOUND;
    if (Self.Plan.Query == HandleQuery::Names) {
      if (*HandleBuffer == nullptr) return EFI_INVALID_PARAMETER;
      **HandleBuffer = Named;  // into the slot the caller's pointer designates
    } else {
      Self.ReplacementSlot = Named;  // the pointer itself is replaced; the slot stays as it was
      *HandleBuffer = &Self.ReplacementSlot;
    }
    *HandleCount = 1;
    C.Out(U(Named));
    return EFI_SUCCESS;
  });
  Self.Log.Add({Mode, Type, Status});
  return Status;
}

}  // namespace models
