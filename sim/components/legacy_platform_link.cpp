// Sets LegacyPlatformLink in the legacy BIOS instance that the legacy BIOS model installed (none
// when the board leaves the legacy BIOS out), and answers the driver's handle queries through it.
#include "sim/components/legacy_platform_link.h"

#include "sim/components/pci_io_provider.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

namespace {
uint64_t Raw(const void *P) { return reinterpret_cast<uint64_t>(P); }
}  // namespace

EFI_STATUS EFIAPI PlatformHandleQuery(LEGACY_PLATFORM_LINK *This, UINT32 Mode, UINT16 Type, EFI_HANDLE **HandleBuffer,
                                      UINTN *HandleCount, VOID **AdditionalData) {
  Simulator &S = Simulator::Active();
  auto *M = S.Component<LegacyPlatformLinkModel>();
  const LegacyPlatformLinkDescription &D = S.Board().Devices.LegacyLink;
  TraceRecord R;
  R.Name = "PlatformHandleQuery";
  R.Args = {Raw(This), Mode, Type, Raw(HandleBuffer), Raw(HandleCount), Raw(AdditionalData)};
  R.Context = S.Fw().CodeContext;
  size_t Index = S.Log().Add(std::move(R));
  EFI_STATUS Status = EFI_SUCCESS;
  std::string Detail;
  if (auto Fault = S.Fw().Faults.Next("PlatformHandleQuery")) {
    Status = *Fault;
    S.Log().At(Index).Injected = true;
  } else if (HandleBuffer == nullptr || HandleCount == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    switch (D.Query) {
      case HandleQueryMode::Names:
        if (*HandleBuffer == nullptr) {
          Status = EFI_INVALID_PARAMETER;
          break;
        }
        **HandleBuffer = M->Named;
        *HandleCount = 1;
        Detail = "stored " + FormatLocation(D.Handle) + " in the caller's slot";
        break;
      case HandleQueryMode::None:
        *HandleCount = 0;
        Detail = "named no handle";
        break;
      case HandleQueryMode::Fails:
        Status = D.FailStatus;
        break;
      case HandleQueryMode::ReplacesPointer:
        M->ReplacementSlot = M->Named;
        *HandleBuffer = &M->ReplacementSlot;
        *HandleCount = 1;
        Detail = "replaced the caller's pointer with its own buffer naming " + FormatLocation(D.Handle);
        break;
    }
  }
  S.Log().At(Index).Status = Status;
  S.Log().At(Index).Detail = Detail;
  return Status;
}

void LegacyPlatformLinkModel::Attach(Simulator &S) {
  const LegacyPlatformLinkDescription &D = S.Board().Devices.LegacyLink;
  if (auto *Functions = S.Component<PciIoProvider>()) {
    Named = Functions->HandleOf(D.Handle);
  }
  Link.PlatformHandleQuery = PlatformHandleQuery;
  VOID *Existing = nullptr;
  if (S.Fw().LocateProtocol(&EfiLegacyBiosProtocolGuid, nullptr, &Existing) == EFI_SUCCESS && Existing != nullptr) {
    Target = static_cast<PlatformLegacyBiosInstance *>(Existing);
  }
  if (Target != nullptr) {
    Target->LegacyPlatformLink = D.Link ? &Link : nullptr;
  }
}

}  // namespace sim
