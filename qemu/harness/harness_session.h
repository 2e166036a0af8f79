// The harness driven from outside: the board, the recorder and the report of harness_main.cpp for
// a driver that the firmware itself loads and starts. The companion driver calls these from the
// points of the real boot it watches; the application drives the same state from its own script.
#pragma once

#include "driver/platform/loaded_image_protocol.h"
#include "qemu/harness/harness_uefi.h"

namespace harness {

// Wraps the firmware's services, reads the board from BoardFiles as from the volume, stores
// "Setup" and installs the board's interfaces. Pcd.Get64(2) from the driver answers EcamBase.
VOID SessionStart(EFI_HANDLE Self, EFI_SYSTEM_TABLE *System, FileProtocol *BoardFiles, UINT64 EcamBase);
// Why the board could not be read, or null.
const char *SessionBoardError();
// A step the firmware made (its calls and notifications are attributed to it from now on).
VOID SessionNoteStep(const char *Name);
// A step the caller makes, as the application's script plays it (milestones: installations on new
// handles, Count times, with the TPL held at Tpl).
VOID SessionPlayStep(const char *Name, UINTN Count, EFI_TPL Tpl);
// Maps the PCI functions whose handles the firmware's PCI bus driver has created since the board
// was installed (the readiness and device-record providers find their functions by these).
VOID SessionMapPciFunctions();
// The driver's image is loaded and about to start: its calls are recorded from now on, as the entry's.
VOID SessionDriverLoaded(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL &Image);
// The driver's entry has returned; StillLoaded when the firmware kept its image (the entry
// succeeded), otherwise the entry's status is taken from its last failed call.
VOID SessionDriverReturned(bool StillLoaded);
// Prints the report between its markers on COM1.
VOID SessionReport();

}  // namespace harness
