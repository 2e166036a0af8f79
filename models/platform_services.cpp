#include "models/platform_services.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

// Each Member value makes a separate function, so the address in a slot tells which one was
// called. Numbers start at 1: Members[0] reports as 1.
template <UINTN Member> EFI_STATUS EFIAPI PlatformServices::UncalledMember() {
  ++env::Models().Services.Uncalled;
  env::UncalledMember("platform-services", "PlatformServicesProtocol", Member, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

VOID PlatformServices::Install(const PlatformServicesPlan &Board) {
  Plan = Board;
  VOID *const Uncalled[14] = {
      reinterpret_cast<VOID *>(&UncalledMember<1>),  reinterpret_cast<VOID *>(&UncalledMember<2>),
      reinterpret_cast<VOID *>(&UncalledMember<3>),  reinterpret_cast<VOID *>(&UncalledMember<4>),
      reinterpret_cast<VOID *>(&UncalledMember<5>),  reinterpret_cast<VOID *>(&UncalledMember<6>),
      reinterpret_cast<VOID *>(&UncalledMember<7>),  reinterpret_cast<VOID *>(&UncalledMember<8>),
      reinterpret_cast<VOID *>(&UncalledMember<9>),  reinterpret_cast<VOID *>(&UncalledMember<10>),
      reinterpret_cast<VOID *>(&UncalledMember<11>), reinterpret_cast<VOID *>(&UncalledMember<12>),
      reinterpret_cast<VOID *>(&UncalledMember<13>), reinterpret_cast<VOID *>(&UncalledMember<14>)};
  for (UINTN I = 0; I < 14; ++I) Protocol.Members[I] = Uncalled[I];
  Protocol.InvokeService = InvokeService;
  // On a board without the interface, InstallResult keeps its initial EFI_NOT_FOUND.
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(PlatformServicesProtocolGuid, &Protocol, &Handle);
    InstallDone = !EFI_ERROR(InstallResult);
  }
}

EFI_STATUS EFIAPI PlatformServices::InvokeService(ServiceRequest *Request, BOOLEAN Flag) {
  PlatformServices &Self = env::Models().Services;
  MemberCall C(MemberId::InvokeService, __builtin_return_address(0), {U(Request), Flag});
  ServiceCallRecord Call{};
  Call.HasRequest = Request != nullptr;
  Call.Flag = Flag;
  if (Request != nullptr) {
    CopyBytes(Call.Request, Request, sizeof Call.Request);
    C.Data(Call.Request, sizeof Call.Request);
  }
  Call.Status = C.Serve([&] { return Request == nullptr ? EFI_INVALID_PARAMETER : Self.Plan.InvokeServiceStatus; });
  Self.Log.Add(Call);
  return Call.Status;
}

}  // namespace models
