// The PCI I/O wrappers: the firmware's own PCI I/O instances, their members
// GetLocation and Pci.Read wrapped in place so that the driver's calls are recorded, and the map
// from each PCI function to its handle.
#include "qemu/firmware/pci_functions.h"

#include "driver/platform/pci_io_protocol.h"
#include "qemu/firmware/port_io.h"
#include "qemu/firmware/recorder.h"

namespace fwside {

namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

// EFI_PCI_IO_PROTOCOL (UEFI 2.10, 14.4), the members the driver calls: Pci.Read (the 7th
// pointer-sized member) and GetLocation (the 15th). The instances are the firmware's own.
using PciReadFunction = EFI_STATUS(EFIAPI *)(VOID *This, UINT32 Width, UINT32 Offset, UINTN Count, VOID *Buffer);
using GetLocationFunction = EFI_STATUS(EFIAPI *)(VOID *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                                 UINTN *Function);
constexpr UINTN PciIoPciReadOffset = 6 * 8;
constexpr UINTN PciIoGetLocationOffset = 14 * 8;

struct PciFunctionsState {
  EFI_BOOT_SERVICES *Boot;
  PciFunction Functions[64];
  UINTN FunctionCount;
  PciReadFunction OriginalPciRead;
  GetLocationFunction OriginalGetLocation;
  UINTN PatchedInstances;
};

PciFunctionsState D;

}  // namespace

PciFunction *FunctionAt(const Location &At) {
  for (UINTN I = 0; I < D.FunctionCount; ++I) {
    const Location &L = D.Functions[I].At;
    if (L.Bus == At.Bus && L.Device == At.Device && L.Function == At.Function) {
      return &D.Functions[I];
    }
  }
  return nullptr;
}

PciFunction *FunctionOf(UINT64 Handle) {
  for (UINTN I = 0; I < D.FunctionCount; ++I) {
    if (U(D.Functions[I].Handle) == Handle) {
      return &D.Functions[I];
    }
  }
  return nullptr;
}

namespace {

EFI_STATUS EFIAPI WrapPciRead(VOID *This, UINT32 Width, UINT32 Offset, UINTN Count, VOID *Buffer) {
  ObservedCall *R = BeginProvidedCall(MemberId::PciRead, __builtin_return_address(0), 5, U(This), Width, Offset, Count,
                                    U(Buffer));
  EFI_STATUS Status = D.OriginalPciRead(This, Width, Offset, Count, Buffer);
  if (R != nullptr && Buffer != nullptr && !EFI_ERROR(Status) && Width == 0 && Count == 1) {
    R->Out = *static_cast<UINT8 *>(Buffer);
  }
  FinishCall(R, Status);
  return Status;
}

EFI_STATUS EFIAPI WrapGetLocation(VOID *This, UINTN *Segment, UINTN *Bus, UINTN *Device, UINTN *Function) {
  ObservedCall *R = BeginProvidedCall(MemberId::GetLocation, __builtin_return_address(0), 5, U(This), U(Segment), U(Bus),
                                    U(Device), U(Function));
  EFI_STATUS Status = D.OriginalGetLocation(This, Segment, Bus, Device, Function);
  FinishCall(R, Status);
  return Status;
}

}  // namespace

VOID MapPciFunctions(EFI_BOOT_SERVICES *Boot) {
  static EFI_HANDLE Handles[64];
  UINTN Size = sizeof Handles;
  if (EFI_ERROR(Boot->LocateHandle(ByProtocol, &EfiPciIoProtocolGuid, nullptr, &Size, Handles))) {
    return;
  }
  UINT64 Cr0 = DisableWriteProtect();
  for (UINTN I = 0; I < Size / sizeof(EFI_HANDLE) && D.FunctionCount < 64; ++I) {
    UINT8 *PciIo = nullptr;
    if (FunctionOf(U(Handles[I])) != nullptr) {
      continue;  // mapped by an earlier call
    }
    if (EFI_ERROR(Boot->HandleProtocol(Handles[I], &EfiPciIoProtocolGuid, reinterpret_cast<VOID **>(&PciIo)))) {
      continue;
    }
    auto *Get = reinterpret_cast<GetLocationFunction *>(PciIo + PciIoGetLocationOffset);
    auto *Read = reinterpret_cast<PciReadFunction *>(PciIo + PciIoPciReadOffset);
    if (*Get != WrapGetLocation) {
      D.OriginalGetLocation = *Get;
      D.OriginalPciRead = *Read;
      *Get = WrapGetLocation;
      *Read = WrapPciRead;
      ++D.PatchedInstances;
    }
    UINTN Seg = 0, Bus = 0, Dev = 0, Fn = 0;
    if (!EFI_ERROR(D.OriginalGetLocation(PciIo, &Seg, &Bus, &Dev, &Fn))) {
      D.Functions[D.FunctionCount++] = {Handles[I], PciIo,
                                        {static_cast<UINT8>(Bus), static_cast<UINT8>(Dev), static_cast<UINT8>(Fn)}};
    }
  }
  RestoreCr0(Cr0);
}

UINTN PciFunctionCount() { return D.FunctionCount; }
const PciFunction &PciFunctionAt(UINTN I) { return D.Functions[I]; }
UINTN WrappedPciIoInstances() { return D.PatchedInstances; }

}  // namespace fwside
