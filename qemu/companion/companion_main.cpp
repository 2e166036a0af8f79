// The companion DXE driver: the board beside the driver inside a dispatched boot. Its file's
// dependency expression is BEFORE the driver's file, so the DXE core starts it immediately before
// the driver, once the driver's own dependencies hold. Its entry wraps the firmware's services and
// installs the board's interfaces (the firmware-side library's session, qemu/firmware/session.h), reads
// the board from QEMU's firmware-configuration files, and arms the points of the real boot at
// which it notes or makes the boot's steps; it prints the report when the machine is reset.
//
//   entry                     the driver's image is loaded (EFI_LOADED_IMAGE_PROTOCOL installed)
//   pci-enumeration-complete  the PCI bus driver installs its protocol (noted at TPL_NOTIFY, first)
//   milestone-a               after the driver's own PCI-enumeration notification (TPL_CALLBACK)
//   controllers-ready         chained after milestone A (TPL_CALLBACK), the PCI I/O handles mapped
//   device-records            chained after controllers-ready (TPL_CALLBACK)
//   milestone-b               End of DXE, signalled by the platform's boot manager (TPL_CALLBACK)
//   milestone-c               DXE SMM Ready to Lock installed right after it (TPL_CALLBACK)
//   ready-to-boot             each signal of the group by the boot manager (noted at TPL_NOTIFY)
//   legacy-boot               each signal of that group (noted; OVMF has no legacy boot)
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/milestone_protocols.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/companion/board_files.h"
#include "qemu/companion/boot_points.h"
#include "qemu/companion/handle_agents.h"
#include "qemu/firmware/config_access.h"
#include "qemu/firmware/ecam_base.h"
#include "qemu/firmware/session.h"
#include "qemu/firmware/port_io.h"
#include "qemu/firmware/serial_writer.h"

namespace companion {
namespace {

using fwside::SerialWrite;

struct CompanionState {
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  EFI_GUID DriverFile;  // the driver's firmware-file name, when the runner hands it over
  bool DriverFileGiven;
  VOID *ImageRegistration;
  EFI_HANDLE Driver;
  EFI_GUID DriverFileName;  // the file it was loaded from
  bool DriverReturned;
  VOID *PciArrivalRegistration;
  VOID *PciAfterRegistration;
  VOID *ReadyToLockRegistration;
  bool MilestoneAMade, MilestoneBMade, MilestoneCMade;
  EFI_EVENT ControllersReadyRelay, DeviceRecordsRelay;
  decltype(EFI_RUNTIME_SERVICES::ResetSystem) OriginalResetSystem;
  bool Reported;
};

CompanionState C;

VOID ArmAfterDriverPoints();

// Whether the driver's image is still loaded: its handle still carries a loaded image from the
// driver's file. (The DXE core unloads a driver whose entry fails, and hands the freed handle's
// memory to the next image it loads, so the handle alone does not tell.)
bool DriverStillLoaded() {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(C.Boot->HandleProtocol(C.Driver, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
    return false;
  }
  const EFI_GUID *File = FirmwareFileOf(Image->FilePath);
  return File != nullptr && GuidEquals(*File, C.DriverFileName);
}

VOID NoteDriverReturned() {
  if (C.Driver == nullptr || C.DriverReturned) {
    return;
  }
  C.DriverReturned = true;
  bool Kept = DriverStillLoaded();
  fwside::SessionDriverReturned(Kept);
  SerialWrite(Kept ? "board companion: the driver's entry returned, image kept\n"
                   : "board companion: the driver's entry failed, image unloaded\n");
  ArmAfterDriverPoints();
}

// Each image the DXE core loads: the first from the driver's firmware file is the driver (about
// to start); any image loaded after it means the driver's entry has returned.
VOID EFIAPI OnImageLoaded(EFI_EVENT Event, VOID *Context) {
  for (;;) {
    EFI_HANDLE Handle = nullptr;
    UINTN Size = sizeof Handle;
    if (EFI_ERROR(C.Boot->LocateHandle(ByRegisterNotify, nullptr, C.ImageRegistration, &Size, &Handle))) {
      return;
    }
    EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
    if (EFI_ERROR(C.Boot->HandleProtocol(Handle, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
      continue;
    }
    if (C.Driver != nullptr) {
      NoteDriverReturned();
      continue;
    }
    const EFI_GUID *File = FirmwareFileOf(Image->FilePath);
    if (File != nullptr && (!C.DriverFileGiven || GuidEquals(*File, C.DriverFile))) {
      C.Driver = Handle;
      C.DriverFileName = *File;
      SerialWrite("board companion: the DXE core loaded the driver\n");
      fwside::SessionDriverLoaded(Handle, *Image);
    }
  }
}

VOID EFIAPI OnPciEnumerationArrival(EFI_EVENT Event, VOID *Context) {
  NoteDriverReturned();
  SerialWrite("board companion: PCI enumeration complete, on a handle held open by");
  EFI_HANDLE Handle = nullptr;
  UINTN Size = sizeof Handle;
  if (!EFI_ERROR(C.Boot->LocateHandle(ByRegisterNotify, nullptr, C.PciArrivalRegistration, &Size, &Handle))) {
    WriteHandleAgents(C.Boot, Handle);
  }
  SerialWrite("\n");
  fwside::SessionNoteStep("pci-enumeration-complete");
}

// How many PCI I/O instances the firmware holds now, on the console: the PCI bus driver's progress.
VOID WritePciIoCount(const char *Where) {
  UINTN Size = 0;
  EFI_STATUS Status = C.Boot->LocateHandle(ByProtocol, &EfiPciIoProtocolGuid, nullptr, &Size, nullptr);
  UINTN Count = Status == EFI_BUFFER_TOO_SMALL ? Size / sizeof(EFI_HANDLE) : 0;
  char Text[24];
  UINTN N = sizeof Text - 1;
  Text[N] = '\0';
  do {
    Text[--N] = static_cast<char>('0' + Count % 10);
    Count /= 10;
  } while (Count != 0 && N != 0);
  SerialWrite("board companion: ");
  SerialWrite(Text + N);
  SerialWrite(" PCI I/O instances ");
  SerialWrite(Where);
  SerialWrite("\n");
}

// A milestone, installed once from a notification at TPL_CALLBACK: the driver's notification of
// it runs when this one returns.
VOID MakeMilestone(bool *Made, const char *Step, const char *Line) {
  if (*Made) {
    return;
  }
  *Made = true;
  SerialWrite(Line);
  fwside::SessionPlayStep(Step, 1, TPL_CALLBACK);
}

// The steps chained after milestone A, each made from its own TPL_CALLBACK notification. The DXE
// core runs the notifications queued at one TPL in the order they were signalled, so a step's
// event is signalled through a relay: the driver's notifications of the step before, queued ahead
// of the relay, run first, and so do those they signal in turn, queued ahead of the step's event.
VOID EFIAPI Relay(EFI_EVENT Event, VOID *Context) { (void)C.Boot->SignalEvent(static_cast<EFI_EVENT>(Context)); }

EFI_STATUS CreateRelayedStep(EFI_EVENT_NOTIFY Notify, EFI_EVENT *RelayEvent) {
  EFI_EVENT Step = nullptr;
  EFI_STATUS Status = C.Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, nullptr, &Step);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return C.Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Relay, Step, RelayEvent);
}

VOID EFIAPI OnPciEnumerationAfterDriver(EFI_EVENT Event, VOID *Context) {
  if (C.MilestoneAMade) {
    return;
  }
  MakeMilestone(&C.MilestoneAMade, "milestone-a", "board companion: milestone A\n");
  (void)C.Boot->SignalEvent(C.ControllersReadyRelay);
}

// The PCI bus driver has made the functions' handles by the time it announces the enumeration
// complete; they are mapped here, as the board was installed before them.
VOID EFIAPI OnControllersReadyTurn(EFI_EVENT Event, VOID *Context) {
  fwside::SessionMapPciFunctions();
  WritePciIoCount("mapped");
  SerialWrite("board companion: the storage controllers ready\n");
  fwside::SessionPlayStep("controllers-ready", 1, TPL_CALLBACK);
  (void)C.Boot->SignalEvent(C.DeviceRecordsRelay);
}

VOID EFIAPI OnDeviceRecordsTurn(EFI_EVENT Event, VOID *Context) {
  SerialWrite("board companion: the device records\n");
  fwside::SessionPlayStep("device-records", 1, TPL_CALLBACK);
}

VOID EFIAPI OnEndOfDxe(EFI_EVENT Event, VOID *Context) {
  MakeMilestone(&C.MilestoneBMade, "milestone-b", "board companion: End of DXE, milestone B\n");
}

VOID EFIAPI OnReadyToLock(EFI_EVENT Event, VOID *Context) {
  MakeMilestone(&C.MilestoneCMade, "milestone-c", "board companion: ready to lock, milestone C\n");
}

VOID EFIAPI ReportAndReset(EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, VOID *Data) {
  if (!C.Reported) {
    C.Reported = true;
    SerialWrite("board companion: the machine is reset, the report follows\n");
    fwside::SessionReport();
  }
  C.OriginalResetSystem(Type, Status, DataSize, Data);
}

// The runtime services' ResetSystem is the reset architectural protocol's, installed during
// dispatch after the companion; by the first ready-to-boot it is in place and is wrapped once.
VOID WrapResetSystem() {
  EFI_RUNTIME_SERVICES *Runtime = C.System->RuntimeServices;
  if (C.OriginalResetSystem != nullptr) {
    return;
  }
  EFI_TPL Old = C.Boot->RaiseTPL(TPL_HIGH_LEVEL);
  UINT64 Cr0 = fwside::DisableWriteProtect();
  C.OriginalResetSystem = Runtime->ResetSystem;
  Runtime->ResetSystem = ReportAndReset;
  // UEFI 2.10, 4.2: the header's CRC32 covers the table with the CRC32 field taken as 0.
  Runtime->Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  (void)C.Boot->CalculateCrc32(Runtime, Runtime->Hdr.HeaderSize, &Crc);
  Runtime->Hdr.CRC32 = Crc;
  fwside::RestoreCr0(Cr0);
  C.Boot->RestoreTPL(Old);
}

VOID EFIAPI OnReadyToBoot(EFI_EVENT Event, VOID *Context) {
  WrapResetSystem();
  SerialWrite("board companion: ready to boot\n");
  fwside::SessionNoteStep("ready-to-boot");
}

VOID EFIAPI OnLegacyBoot(EFI_EVENT Event, VOID *Context) {
  SerialWrite("board companion: legacy boot\n");
  fwside::SessionNoteStep("legacy-boot");
}

EFI_STATUS WatchProtocol(const EFI_GUID *Protocol, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID **Registration) {
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status = C.Boot->CreateEvent(EVT_NOTIFY_SIGNAL, Tpl, Notify, nullptr, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return C.Boot->RegisterProtocolNotify(Protocol, Event, Registration);
}

EFI_STATUS WatchGroup(const EFI_GUID *Group, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify) {
  EFI_EVENT Event = nullptr;
  return C.Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, Tpl, Notify, nullptr, Group, &Event);
}

// Registered once the driver's entry has returned, so that at the same TPL they run after the
// notifications the driver armed there.
VOID ArmAfterDriverPoints() {
  (void)WatchProtocol(&EfiPciEnumerationCompleteGuid, TPL_CALLBACK, OnPciEnumerationAfterDriver,
                      &C.PciAfterRegistration);
  (void)CreateRelayedStep(OnControllersReadyTurn, &C.ControllersReadyRelay);
  (void)CreateRelayedStep(OnDeviceRecordsTurn, &C.DeviceRecordsRelay);
  (void)WatchGroup(&EndOfDxeEventGroupGuid, TPL_CALLBACK, OnEndOfDxe);
  (void)WatchProtocol(&DxeSmmReadyToLockProtocolGuid, TPL_CALLBACK, OnReadyToLock, &C.ReadyToLockRegistration);
}

// The driver's file name as the runner hands it over (16 bytes, the GUID's in-memory form).
VOID ReadDriverFileName(fwside::FileProtocol *Files) {
  fwside::FileProtocol *File = nullptr;
  if (Files == nullptr || EFI_ERROR(Files->Open(Files, &File, u"\\driver-file", fwside::FileModeRead, 0))) {
    return;
  }
  UINTN Size = sizeof C.DriverFile;
  C.DriverFileGiven = !EFI_ERROR(File->Read(File, &Size, &C.DriverFile)) && Size == sizeof C.DriverFile;
  (void)File->Close(File);
}

}  // namespace
}  // namespace companion

using namespace companion;

extern "C" EFI_STATUS EFIAPI CompanionEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  C.System = SystemTable;
  C.Boot = SystemTable->BootServices;
  SerialWrite("\nboard companion: started\n");
  // The ACPI tables (and their MCFG) come later in this boot; the chipset's window register holds
  // the enhanced-configuration base already.
  UINT64 Ecam = fwside::FindEcamBase(SystemTable);
  fwside::FileProtocol *Files = OpenBoardFiles();
  ReadDriverFileName(Files);
  fwside::SessionStart(ImageHandle, SystemTable, Files, Ecam != 0 ? Ecam : fwside::ChipsetEcamBase(),
                       "the machine hands over no board files");
  if (fwside::SessionBoardError() != nullptr) {
    SerialWrite("board companion: ");
    SerialWrite(fwside::SessionBoardError());
    SerialWrite("\n");
  }
  EFI_STATUS Status = WatchProtocol(&LoadedImageProtocolGuid, TPL_CALLBACK, OnImageLoaded, &C.ImageRegistration);
  if (!EFI_ERROR(Status)) {
    Status = WatchProtocol(&EfiPciEnumerationCompleteGuid, TPL_NOTIFY, OnPciEnumerationArrival,
                           &C.PciArrivalRegistration);
  }
  if (!EFI_ERROR(Status)) {
    Status = WatchGroup(&EfiEventGroupReadyToBootGuid, TPL_NOTIFY, OnReadyToBoot);
  }
  if (!EFI_ERROR(Status)) {
    Status = WatchGroup(&EfiEventLegacyBootGuid, TPL_NOTIFY, OnLegacyBoot);
  }
  // Stay loaded in any case: the wrappers are in the firmware's tables now.
  return EFI_SUCCESS;
}
