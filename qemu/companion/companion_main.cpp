// The companion DXE driver: the board beside the driver inside a dispatched boot. Its file's
// dependency expression is BEFORE the driver's file, so the DXE core starts it immediately before
// the driver, once the driver's own dependencies hold. Its entry wraps the firmware's services and
// installs the board's interfaces (the harness's recorder and board, harness_session.h), reads
// the board from QEMU's firmware-configuration files, and arms the points of the real boot at
// which it notes or makes the boot's steps; it prints the report when the machine is reset.
//
//   entry                     the driver's image is loaded (EFI_LOADED_IMAGE_PROTOCOL installed)
//   pci-enumeration-complete  the PCI bus driver installs its protocol (noted at TPL_NOTIFY, first)
//   milestone-a               after the driver's own PCI-enumeration notification (TPL_CALLBACK)
//   milestone-b               End of DXE, signalled by the platform's boot manager (TPL_CALLBACK)
//   milestone-c               DXE SMM Ready to Lock installed right after it (TPL_CALLBACK)
//   ready-to-boot             each signal of the group by the boot manager (noted at TPL_NOTIFY)
//   legacy-boot               each signal of that group (noted; OVMF has no legacy boot)
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/milestone_protocols.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/companion/board_files.h"
#include "qemu/companion/boot_points.h"
#include "qemu/companion/ecam_window.h"
#include "qemu/harness/ecam_base.h"
#include "qemu/harness/harness_session.h"
#include "qemu/harness/port_io.h"
#include "qemu/harness/serial_writer.h"

namespace companion {
namespace {

using harness::SerialWrite;

// UEFI 2.10, 7.3.11: what OpenProtocolInformation returns for each opening of an interface.
struct OpenProtocolEntry {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
static_assert(sizeof(OpenProtocolEntry) == 24);

struct CompanionState {
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  EFI_GUID DriverFile;  // the driver's firmware-file name, when the runner hands it over
  bool DriverFileGiven;
  VOID *ImageRegistration;
  EFI_HANDLE Driver;
  bool DriverReturned;
  VOID *PciArrivalRegistration;
  VOID *PciAfterRegistration;
  VOID *ReadyToLockRegistration;
  bool MilestoneAMade, MilestoneBMade, MilestoneCMade;
  decltype(EFI_RUNTIME_SERVICES::ResetSystem) OriginalResetSystem;
  bool Reported;
};

CompanionState C;

// The file name of a firmware-file device path (its first node), or null.
const EFI_GUID *FirmwareFileOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr || Path->Type != MediaDevicePathType || Path->SubType != MediaPiwgFwFileSubType ||
      static_cast<UINTN>(Path->Length[0] | (Path->Length[1] << 8)) < sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID)) {
    return nullptr;
  }
  return reinterpret_cast<const EFI_GUID *>(Path + 1);
}

VOID ArmAfterDriverPoints();

VOID NoteDriverReturned() {
  if (C.Driver == nullptr || C.DriverReturned) {
    return;
  }
  C.DriverReturned = true;
  SerialWrite(harness::SessionDriverReturned() ? "board companion: the driver's entry returned, image kept\n"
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
      SerialWrite("board companion: the DXE core loaded the driver\n");
      harness::SessionDriverLoaded(Handle, *Image);
    }
  }
}

VOID WriteGuid(const EFI_GUID &G) {
  static const char Digits[] = "0123456789ABCDEF";
  char Text[37];
  UINT8 Bytes[16] = {static_cast<UINT8>(G.Data1 >> 24), static_cast<UINT8>(G.Data1 >> 16),
                     static_cast<UINT8>(G.Data1 >> 8),  static_cast<UINT8>(G.Data1),
                     static_cast<UINT8>(G.Data2 >> 8),  static_cast<UINT8>(G.Data2),
                     static_cast<UINT8>(G.Data3 >> 8),  static_cast<UINT8>(G.Data3)};
  for (UINTN I = 0; I < 8; ++I) {
    Bytes[8 + I] = G.Data4[I];
  }
  UINTN At = 0;
  for (UINTN I = 0; I < 16; ++I) {
    if (I == 4 || I == 6 || I == 8 || I == 10) {
      Text[At++] = '-';
    }
    Text[At++] = Digits[Bytes[I] >> 4];
    Text[At++] = Digits[Bytes[I] & 0xF];
  }
  Text[At] = '\0';
  SerialWrite(Text);
}

// Names the images that hold the handle's interfaces open (UEFI 2.10, 7.3.11): the firmware files
// of the drivers working on the handle on which the PCI enumeration was announced.
VOID WriteAgentsOf(EFI_HANDLE Handle) {
  EFI_GUID **Protocols = nullptr;
  UINTN ProtocolCount = 0;
  if (EFI_ERROR(C.Boot->ProtocolsPerHandle(Handle, &Protocols, &ProtocolCount))) {
    return;
  }
  EFI_HANDLE Seen[16];
  UINTN SeenCount = 0;
  for (UINTN P = 0; P < ProtocolCount; ++P) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Raw = nullptr;
    UINTN EntryCount = 0;
    if (EFI_ERROR(C.Boot->OpenProtocolInformation(Handle, Protocols[P], &Raw, &EntryCount))) {
      continue;
    }
    const auto *Entries = reinterpret_cast<const OpenProtocolEntry *>(Raw);
    for (UINTN E = 0; E < EntryCount; ++E) {
      EFI_HANDLE Agent = Entries[E].AgentHandle;
      bool Known = false;
      for (UINTN S = 0; S < SeenCount; ++S) {
        Known = Known || Seen[S] == Agent;
      }
      EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
      if (Known || SeenCount == sizeof Seen / sizeof Seen[0] ||
          EFI_ERROR(C.Boot->HandleProtocol(Agent, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
        continue;
      }
      Seen[SeenCount++] = Agent;
      const EFI_GUID *File = FirmwareFileOf(Image->FilePath);
      if (File != nullptr) {
        SerialWrite(" FvFile(");
        WriteGuid(*File);
        SerialWrite(")");
      }
    }
    (void)C.Boot->FreePool(Raw);
  }
  (void)C.Boot->FreePool(Protocols);
}

VOID EFIAPI OnPciEnumerationArrival(EFI_EVENT Event, VOID *Context) {
  NoteDriverReturned();
  SerialWrite("board companion: PCI enumeration complete, on a handle held open by");
  EFI_HANDLE Handle = nullptr;
  UINTN Size = sizeof Handle;
  if (!EFI_ERROR(C.Boot->LocateHandle(ByRegisterNotify, nullptr, C.PciArrivalRegistration, &Size, &Handle))) {
    WriteAgentsOf(Handle);
  }
  SerialWrite("\n");
  harness::SessionNoteStep("pci-enumeration-complete");
}

// A milestone, installed once from a notification at TPL_CALLBACK: the driver's notification of
// it runs when this one returns.
VOID MakeMilestone(bool *Made, const char *Step, const char *Line) {
  if (*Made) {
    return;
  }
  *Made = true;
  SerialWrite(Line);
  harness::SessionPlayStep(Step, 1, TPL_CALLBACK);
}

VOID EFIAPI OnPciEnumerationAfterDriver(EFI_EVENT Event, VOID *Context) {
  MakeMilestone(&C.MilestoneAMade, "milestone-a", "board companion: milestone A\n");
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
    harness::SessionReport();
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
  UINT64 Cr0 = harness::DisableWriteProtect();
  C.OriginalResetSystem = Runtime->ResetSystem;
  Runtime->ResetSystem = ReportAndReset;
  // UEFI 2.10, 4.2: the header's CRC32 covers the table with the CRC32 field taken as 0.
  Runtime->Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  (void)C.Boot->CalculateCrc32(Runtime, Runtime->Hdr.HeaderSize, &Crc);
  Runtime->Hdr.CRC32 = Crc;
  harness::RestoreCr0(Cr0);
  C.Boot->RestoreTPL(Old);
}

VOID EFIAPI OnReadyToBoot(EFI_EVENT Event, VOID *Context) {
  WrapResetSystem();
  SerialWrite("board companion: ready to boot\n");
  harness::SessionNoteStep("ready-to-boot");
}

VOID EFIAPI OnLegacyBoot(EFI_EVENT Event, VOID *Context) {
  SerialWrite("board companion: legacy boot\n");
  harness::SessionNoteStep("legacy-boot");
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
  (void)WatchGroup(&EndOfDxeEventGroupGuid, TPL_CALLBACK, OnEndOfDxe);
  (void)WatchProtocol(&DxeSmmReadyToLockProtocolGuid, TPL_CALLBACK, OnReadyToLock, &C.ReadyToLockRegistration);
}

// The driver's file name as the runner hands it over (16 bytes, the GUID's in-memory form).
VOID ReadDriverFileName(harness::FileProtocol *Files) {
  harness::FileProtocol *File = nullptr;
  if (Files == nullptr || EFI_ERROR(Files->Open(Files, &File, u"\\driver-file", harness::FileModeRead, 0))) {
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
  UINT64 Ecam = harness::FindEcamBase(SystemTable);
  harness::FileProtocol *Files = OpenBoardFiles();
  ReadDriverFileName(Files);
  harness::SessionStart(ImageHandle, SystemTable, Files, Ecam != 0 ? Ecam : ChipsetEcamBase());
  if (harness::SessionBoardError() != nullptr) {
    SerialWrite("board companion: ");
    SerialWrite(harness::SessionBoardError());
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
