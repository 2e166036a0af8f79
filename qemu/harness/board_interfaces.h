// The board's platform interfaces that the harness provides to the driver inside real firmware:
// the legacy side (legacy services over Q35's PAM0 register, the board's image in the F segment,
// a legacy BIOS interface with the board's BBS table, device paths on real handles), and further
// interfaces as the driver's features call them. Their declarations are written here from the
// driver's call sites, not taken from the driver's headers, so that a wrong layout on one side
// shows up as a difference instead of hiding in both.
#pragma once

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/harness/board_script.h"
#include "qemu/harness/serial_writer.h"

namespace harness {

// Installs the legacy side the board asks for; Image is the 64 KiB F-segment image (index 0 =
// 0xF0000), or null when the volume holds none.
VOID InstallLegacySide(EFI_BOOT_SERVICES *Boot, const LegacyPlan &Plan, const UINT8 *Image, UINTN ImageSize);
// The "legacy" part of the report: the F segment's changes against the image, the window, the
// removals and the BBS table as it is at the end.
VOID ReportLegacySide(JsonWriter &J);

// The ACPI side: an ACPI support protocol serving the board's tables (a FADT whose Dsdt field
// points at the board's DSDT, copied into firmware memory below 4 GiB); Dsdt is that table's file.
VOID InstallAcpiSide(const AcpiPlan &Plan, const UINT8 *Dsdt, UINTN DsdtSize);
VOID ReportAcpiSide(JsonWriter &J);

// The onboard LAN controller at 0:19.0 as the machine has it, read before the driver runs: its
// identity, command register and the six bytes at BAR0 + 0x40 (read with memory decoding on for
// the copy, the register then put back); then the command register's low byte as the board
// gives it, when it does.
VOID ReadOnboardLan(const SetupSidePlan &Plan);
VOID ReportOnboardLan(JsonWriter &J);

// The token store and the platform services.
VOID InstallSetupSide(const SetupSidePlan &Plan);
VOID ReportSetupSide(JsonWriter &J);

// The device side: the slot table over the machine's root ports, the real PCI functions' handles
// (their PCI I/O members GetLocation and Pci.Read wrapped in place, so the driver's calls are
// recorded), the readiness protocol, the rendezvous peer, the legacy platform link, the members
// of the storage-ready group and the device records. Installed before the driver runs.
VOID InstallDevicesSide(const DevicesPlan &Plan);
// The "controllers-ready" and "device-records" steps; false for any other step.
bool RunDevicesStep(const char *Name);
// Names the script step running, for the storage-ready group members' runs.
VOID SetDevicesStep(const char *Name);
VOID ReportDevicesSide(JsonWriter &J);

}  // namespace harness
