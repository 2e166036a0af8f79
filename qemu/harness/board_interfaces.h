// The board's platform interfaces that the harness provides to the driver inside real firmware:
// the legacy side (legacy services over Q35's PAM0 register, the board's image in the F segment,
// a legacy BIOS interface with the board's BBS table, device paths on real handles), and further
// interfaces as the driver's features call them. Their GUIDs and layouts are the driver's own
// (driver/platform/), written once for the driver, the simulator and the harness.
#pragma once

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/harness/board_script.h"
#include "qemu/harness/serial_writer.h"
#include "report/observed_areas.h"

namespace harness {

// Installs the legacy side the board asks for; Image is the 64 KiB F-segment image (index 0 =
// 0xF0000), or null when the volume holds none.
VOID InstallLegacySide(EFI_BOOT_SERVICES *Boot, const LegacyPlan &Plan, const UINT8 *Image, UINTN ImageSize);
// The harness's own facts of the legacy side (its installations, the PAM0 register, the image).
VOID ReportLegacySide(JsonWriter &J);
// What the driver did to it: the F segment against the image, the window, the removals, the BBS
// table at the end. Removals holds 64 records; Bbs BbsCapacity.
VOID ObserveLegacySide(report::ObservedLegacy &O, report::ObservedRemoval *Removals, report::ObservedBbsEntry *Bbs,
                       UINTN BbsCapacity);

// The ACPI side: an ACPI support protocol serving the board's tables (a FADT whose Dsdt field
// points at the board's DSDT, copied into firmware memory below 4 GiB); Dsdt is that table's file.
VOID InstallAcpiSide(const AcpiPlan &Plan, const UINT8 *Dsdt, UINTN DsdtSize);
VOID ReportAcpiSide(JsonWriter &J);
// The tables served (four signature characters each into Signatures) and the DSDT before and after.
VOID ObserveAcpiSide(report::ObservedAcpi &O, char *Signatures, UINTN TableCapacity);

// The onboard LAN controller at 0:19.0 as the machine has it, read before the driver runs: its
// identity, command register and the six bytes at BAR0 + 0x40 (read with memory decoding on for
// the copy, the register then put back); then the command register's low byte as the board
// gives it, when it does.
VOID ReadOnboardLan(const SetupSidePlan &Plan);
VOID ReportOnboardLan(JsonWriter &J);
VOID ObserveOnboardLan(report::ObservedLan &O);

// The token store and the platform services.
VOID InstallSetupSide(const SetupSidePlan &Plan);
VOID ReportSetupSide(JsonWriter &J);
// The driver's token accesses and InvokeService calls, and the store at the end.
VOID ObserveSetupSide(report::ObservedTokens &Tokens, report::ObservedServices &Services);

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
// What the driver did on the device side: controllers connected, the group members' runs, the
// link's handle queries, the device records' flags.
VOID ObserveDevicesSide(report::ObservedDevices &O);

}  // namespace harness
