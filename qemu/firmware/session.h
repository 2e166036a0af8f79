// One run of the board beside the driver inside real firmware, shared by the harness application
// (which loads the driver itself and plays the board's whole script) and the companion driver
// (which watches the firmware load it and notes or makes the steps at points of the real boot):
// the service recorder installed, the board read from its plan file and installed, the steps, the
// driver's entry, and the report printed between its markers on COM1.
#pragma once

#include "driver/platform/loaded_image_protocol.h"
#include "models/board_plan.h"
#include "qemu/firmware/plan_reading.h"
#include "qemu/firmware/uefi_files.h"

namespace fwside {

// Wraps the firmware's services (Pcd.Get64(2) from the driver answers EcamBase), reads the board
// from BoardFiles, stores "Setup" and installs the board's interfaces. Without BoardFiles the
// board is not run, for the reason WhyNoFiles.
VOID SessionStart(EFI_HANDLE Self, EFI_SYSTEM_TABLE *System, FileProtocol *BoardFiles, UINT64 EcamBase,
                  const char *WhyNoFiles);
// The status of opening the volume the board's files come from, for the report.
VOID SessionNoteVolumeStatus(EFI_STATUS Status);
// Why the board could not be read, or null.
const char *SessionBoardError();

// Plays the board's own script (the harness); the entry step starts the driver with StartDriver.
VOID SessionRunScript(VOID (*StartDriver)());
// A step the firmware made (its calls and notifications are attributed to it from now on).
VOID SessionNoteStep(const char *Name);
// A step the caller makes, as the script plays it (milestones: installations on new handles, Count
// times, with the TPL held at Tpl).
VOID SessionPlayStep(const char *Name, UINTN Count, EFI_TPL Tpl);
// Maps the PCI functions whose handles the firmware's PCI bus driver has created since the board
// was installed (the readiness and device-record providers find their functions by these).
VOID SessionMapPciFunctions();

// The driver's image file as read (its PE header gives the preferred base and relocations).
VOID SessionDriverFile(const UINT8 *File, UINTN Size);
// Loading the driver failed with Status.
VOID SessionLoadFailed(EFI_STATUS Status);
// The driver's image is loaded and about to start: its calls are recorded from now on, as the
// entry's. Image is null when the loaded image cannot be read.
VOID SessionDriverStarting(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL *Image);
// The entry returned Status; Unloaded when the firmware unloaded the image.
VOID SessionEntryReturned(EFI_STATUS Status, bool Unloaded);
// The companion's view: the firmware loaded the driver (the "entry" step, the PE header read from
// the loaded image); later its entry returned, StillLoaded when the firmware kept its image (the
// entry succeeded), otherwise the entry's status is taken from its last failed call.
VOID SessionDriverLoaded(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL &Image);
VOID SessionDriverReturned(bool StillLoaded);

// Reads back every observable and prints the report between its markers on COM1.
VOID SessionReport();

}  // namespace fwside
