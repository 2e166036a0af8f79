// The storage-controller rendezvous. Locates RendezvousPeerProtocol (PeerQuery at every
// notification), the queued ControllerReadyProtocolGuid handles and their PCI I/O locations, and
// probes 0:1F.2 and 0:1F.5 through the configuration port pair; on completion it closes its event,
// connects the handle that the legacy platform link names, and signals StorageReadyGroupGuid.
#include "driver/devices/storage_rendezvous.h"

#include "driver/platform/driver_events.h"
#include "driver/platform/located_interface.h"
#include "driver/platform/service_context.h"
#include "driver/platform/legacy_platform_link.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/pci_io_protocol.h"
#include "driver/platform/setup_variable.h"

DRIVER_STATE EFI_EVENT RendezvousEvent;
DRIVER_STATE VOID *RendezvousRegistration;
DRIVER_STATE UINT8 ExpectedControllers;
DRIVER_STATE UINT8 ReadyControllers;
DRIVER_STATE UINT8 RendezvousDone;

// The chipset's storage controller functions.
constexpr UINT8 StorageControllerBus = 0;
constexpr UINT8 StorageControllerDevice = 0x1F;
constexpr UINT8 StorageControllerFunctionA = 2;
constexpr UINT8 StorageControllerFunctionB = 5;
constexpr UINT32 PciAbsentDword = 0xFFFFFFFF;

// StorageRendezvousMode: this value completes the rendezvous at the first notification.
constexpr UINT8 StorageRendezvousModeImmediate = 0xFF;

VOID EFIAPI EmptyNotify(EFI_EVENT Event, VOID *Context) {}

EFI_STATUS ArmStorageRendezvous(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)CreateDriverEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnStorageControllerReady, nullptr, &RendezvousEvent);
  return ServiceContext.BootServices->RegisterProtocolNotify(&ControllerReadyProtocolGuid, RendezvousEvent,
                                                             &RendezvousRegistration);
}

static BOOLEAN IsStorageControllerLocation(UINTN Bus, UINTN Device, UINTN Function) {
  return Bus == StorageControllerBus && Device == StorageControllerDevice &&
         (Function == StorageControllerFunctionA || Function == StorageControllerFunctionB);
}

static VOID ProbeExpectedControllers() {
  if (CfgRead32(StorageControllerBus, StorageControllerDevice, StorageControllerFunctionA, 0) != PciAbsentDword) {
    ++ExpectedControllers;
  }
  if (CfgRead32(StorageControllerBus, StorageControllerDevice, StorageControllerFunctionB, 0) != PciAbsentDword) {
    ++ExpectedControllers;
  }
}

BOOLEAN StorageRendezvousComplete(BOOLEAN *NoneQueued) {
  *NoneQueued = FALSE;
  SetupData Setup;
  if (EFI_ERROR(ReadSetup(&Setup))) {
    return TRUE;
  }
  if (Setup.Bytes[StorageRendezvousModeOffset] == StorageRendezvousModeImmediate) {
    return TRUE;
  }

  EFI_HANDLE Handle = nullptr;
  UINTN BufferSize = sizeof(Handle);
  EFI_STATUS Status =
      ServiceContext.BootServices->LocateHandle(ByRegisterNotify, nullptr, RendezvousRegistration, &BufferSize, &Handle);
  if (EFI_ERROR(Status)) {
    *NoneQueued = TRUE;
    return FALSE;
  }

  VOID *Interface = nullptr;
  Status = ServiceContext.BootServices->HandleProtocol(Handle, &EfiPciIoProtocolGuid, &Interface);
  if (Status == EFI_UNSUPPORTED) {
    return TRUE;  // a handle without PCI I/O counts as the last controller
  }
  if (EFI_ERROR(Status) || Interface == nullptr) {
    return FALSE;
  }
  auto *PciIo = static_cast<EFI_PCI_IO_PROTOCOL *>(Interface);
  UINTN Segment = 0, Bus = 0, Device = 0, Function = 0;
  if (EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function))) {
    return FALSE;
  }
  if (IsStorageControllerLocation(Bus, Device, Function)) {
    ++ReadyControllers;
  }
  if (ExpectedControllers == 0) {
    ProbeExpectedControllers();
  }
  return ReadyControllers == ExpectedControllers;
}

static VOID CallPeerQuery() {
  auto *Peer = LocateInterfaceAs<RENDEZVOUS_PEER_PROTOCOL>(&RendezvousPeerProtocolGuid);
  if (Peer == nullptr) {
    return;
  }
  UINT64 Output = 0;
  (void)Peer->PeerQuery(Peer, &Output);
}

// Connects the handle that the platform's query stores into our slot. A query that replaces the
// buffer pointer instead leaves the slot empty, and nothing is connected.
static VOID ConnectQueriedController() {
  auto *Bios = LocateInterfaceAs<PlatformLegacyBiosInstance>(&EfiLegacyBiosProtocolGuid);
  if (Bios == nullptr) {
    return;
  }
  LEGACY_PLATFORM_LINK *Link = Bios->LegacyPlatformLink;
  if (Link == nullptr) {
    return;
  }
  EFI_HANDLE Slot = nullptr;
  EFI_HANDLE *SlotPointer = &Slot;
  UINTN HandleCount = 0;
  EFI_STATUS Status = Link->PlatformHandleQuery(Link, 0, 0, &SlotPointer, &HandleCount, nullptr);
  if (EFI_ERROR(Status) || Slot == nullptr) {
    return;
  }
  (void)ServiceContext.BootServices->ConnectController(Slot, nullptr, nullptr, TRUE);
}

// The group event lives only for its signal, so it is not one of the events the driver keeps.
static VOID SignalStorageReadyGroup() {
  EFI_EVENT GroupEvent = nullptr;
  EFI_STATUS Status = ServiceContext.BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, EmptyNotify, nullptr,
                                                                 &StorageReadyGroupGuid, &GroupEvent);
  if (EFI_ERROR(Status)) {
    return;
  }
  (void)ServiceContext.BootServices->SignalEvent(GroupEvent);
  (void)ServiceContext.BootServices->CloseEvent(GroupEvent);
}

// Installations made before a notification runs are delivered as one run, so each run takes
// handles until the rendezvous completes or LocateHandle has none left; otherwise the last queued
// controllers would never be examined. The rendezvous completes once: should closing its event
// fail, later notifications find it done and neither connect nor signal again.
VOID EFIAPI OnStorageControllerReady(EFI_EVENT Event, VOID *Context) {
  CallPeerQuery();
  if (Event != RendezvousEvent || RendezvousDone != 0) {
    return;
  }
  BOOLEAN NoneQueued = FALSE;
  BOOLEAN Complete = FALSE;
  while (!NoneQueued && !Complete) {
    Complete = StorageRendezvousComplete(&NoneQueued);
  }
  if (!Complete) {
    return;
  }
  ++RendezvousDone;
  (void)CloseDriverEvent(Event);
  ConnectQueriedController();
  SignalStorageReadyGroup();
}
