// The legacy platform link: the platform interface that the legacy BIOS instance's member at 0x68
// points to, whose PlatformHandleQuery names the controller to connect after the rendezvous. The
// query names a PCI function's handle, names none, fails, or replaces the caller's buffer pointer
// instead of filling the slot it designates, as the board says; every call is traced.
#pragma once

#include <memory>

#include "driver/platform/legacy_platform_link.h"
#include "sim/components/component.h"
#include "sim/components/legacy_bios.h"

namespace sim {

class LegacyPlatformLinkModel : public BoardComponent {
 public:
  void Attach(Simulator &S) override;

  // The legacy BIOS instance the link was put into, or null.
  PlatformLegacyBiosInstance *Instance() const { return Target; }
  // The handle the query names.
  EFI_HANDLE NamedHandle() const { return Named; }

 private:
  LEGACY_PLATFORM_LINK Link{};
  PlatformLegacyBiosInstance *Target = nullptr;
  EFI_HANDLE Named = nullptr;
  EFI_HANDLE ReplacementSlot = nullptr;  // where the pointer-replacing variant keeps its answer
  friend EFI_STATUS EFIAPI PlatformHandleQuery(LEGACY_PLATFORM_LINK *, UINT32, UINT16, EFI_HANDLE **, UINTN *,
                                               VOID **);
};

}  // namespace sim
