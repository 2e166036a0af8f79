// The board's platform interfaces that the harness provides to the driver inside real firmware:
// the legacy side (legacy services over Q35's PAM0 register, the board's image in the F segment,
// a legacy BIOS interface with the board's BBS table, device paths on real handles), and further
// interfaces as the driver's features call them. Their declarations are written here from the
// driver's call sites, not taken from the driver's headers, so that a wrong layout on one side
// shows up as a difference instead of hiding in both.
#pragma once

#include "driver/platform/uefi_protocols.h"
#include "qemu/harness/board_script.h"
#include "qemu/harness/serial_writer.h"

namespace harness {

// Installs the legacy side the board asks for; Image is the 64 KiB F-segment image (index 0 =
// 0xF0000), or null when the volume holds none.
VOID InstallLegacySide(EFI_BOOT_SERVICES *Boot, const LegacySpec &Spec, const UINT8 *Image, UINTN ImageSize);
// The "legacy" part of the report: the F segment's changes against the image, the window, the
// removals and the BBS table as it is at the end.
VOID ReportLegacySide(JsonWriter &J);

}  // namespace harness
