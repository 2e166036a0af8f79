// The real-firmware harness: an EFI application that OVMF boots as EFI/BOOT/BOOTX64.EFI. It opens
// its own boot volume, runs the board from the plan file there (the firmware-side library's session:
// the services wrapped in place, "Setup" stored, the board installed), loads and starts the driver
// image from the same volume when the board's script says, plays the whole script with the
// firmware's own services, prints the report on COM1 and shuts the machine down.
// It never returns to the boot manager, so its code (and with it every wrapper) stays loaded
// for the whole run; that is why no separate resident driver is needed.
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/firmware/ecam_base.h"
#include "qemu/firmware/serial_writer.h"
#include "qemu/firmware/session.h"
#include "qemu/firmware/uefi_files.h"

namespace harness {
namespace {

using fwside::FileProtocol;

constexpr UINTN DriverFileCapacity = 1u << 20;

struct HarnessState {
  EFI_HANDLE Self;
  EFI_BOOT_SERVICES *Boot;
  FileProtocol *Root;
  const char *VolumeError;
};

HarnessState H;

EFI_STATUS OpenBootVolume() {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = H.Boot->HandleProtocol(H.Self, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    H.VolumeError = "the harness's loaded-image interface is missing";
    fwside::SessionNoteVolumeStatus(Status);
    return Status;
  }
  fwside::SimpleFileSystemProtocol *Volume = nullptr;
  Status = H.Boot->HandleProtocol(Image->DeviceHandle, &fwside::SimpleFileSystemProtocolGuid,
                                  reinterpret_cast<VOID **>(&Volume));
  if (EFI_ERROR(Status)) {
    H.VolumeError = "the boot device has no file system";
    return Status;
  }
  Status = Volume->OpenVolume(Volume, &H.Root);
  if (EFI_ERROR(Status)) {
    H.VolumeError = "the boot volume cannot be opened";
    H.Root = nullptr;
  }
  return Status;
}

// The script's entry step: the driver's image from the volume, loaded and started.
VOID RunEntry() {
  UINT8 *Image = nullptr;
  UINTN Size = 0;
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status =
      fwside::ReadWholeFile(H.Boot, H.Root, u"\\BoardPlatformDxe.efi", DriverFileCapacity, &Image, &Size);
  if (!EFI_ERROR(Status)) {
    fwside::SessionDriverFile(Image, Size);
    Status = H.Boot->LoadImage(FALSE, H.Self, nullptr, Image, Size, &Driver);
  }
  if (EFI_ERROR(Status)) {
    fwside::SessionLoadFailed(Status);
    return;
  }
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  if (EFI_ERROR(H.Boot->HandleProtocol(Driver, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded)))) {
    Loaded = nullptr;
  }
  fwside::SessionDriverStarting(Driver, Loaded);
  EFI_STATUS EntryStatus = H.Boot->StartImage(Driver, nullptr, nullptr);
  // Firmware unloads a driver whose entry fails: its handle and loaded-image interface are gone.
  VOID *Still = nullptr;
  fwside::SessionEntryReturned(EntryStatus, EFI_ERROR(H.Boot->HandleProtocol(Driver, &LoadedImageProtocolGuid, &Still)));
}

}  // namespace
}  // namespace harness

using namespace harness;

extern "C" EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  H.Self = ImageHandle;
  H.Boot = SystemTable->BootServices;
  fwside::SerialWrite("\nboard-e2e harness: started\n");
  (void)H.Boot->SetWatchdogTimer(0, 0, 0, nullptr);
  UINT64 EcamBase = fwside::FindEcamBase(SystemTable);
  (void)OpenBootVolume();
  fwside::SessionStart(ImageHandle, SystemTable, H.Root, EcamBase, H.VolumeError);
  fwside::SessionRunScript(RunEntry);
  fwside::SessionReport();
  SystemTable->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
