// The board inside real firmware: the board models (models/) installed from the board's plan over
// the firmware side's environment (model_env.cpp), the machine's own onboard LAN controller set as the
// board says, and the parts of the report that show what the models saw.
#pragma once

#include "driver/platform/uefi_services.h"
#include "models/board_plan.h"
#include "qemu/firmware/serial_writer.h"
#include "report/observed_areas.h"

namespace fwside {

// Installs the board's interfaces before the driver runs, as the platform's own drivers would have
// been dispatched before it: the legacy side (the image into the F segment through PAM0, the
// legacy services, the legacy BIOS with its BBS table and device paths), the ACPI support
// protocol with the board's tables, the token store and the platform services, the onboard LAN
// controller's command register, and the device side (the slot table, the PCI functions' handles
// with their PCI I/O members wrapped in place, the readiness provider, the rendezvous peer, the
// legacy platform link, the storage-ready group's members and the device records).
VOID InstallBoard(EFI_BOOT_SERVICES *Boot, const models::BoardPlan &Plan);

// The "controllers-ready" and "device-records" steps; false for any other step.
bool RunDevicesStep(const char *Name);
// Names the script step running, for the storage-ready group members' runs.
VOID SetDevicesStep(const char *Name);

// What the driver did to the board (models/observe.h), with what only real firmware shows: the
// legacy-region register at the end, the onboard LAN controller, the controllers connected.
VOID ObserveBoard(report::ObservedAreas &Areas);
// The onboard LAN controller's station address as read before the driver ran, or null.
const UINT8 *OnboardLanStationAddress();
// The firmware side's own facts of each area: its installations and their statuses, the PAM0 register,
// the image and the DSDT's places, the PCI functions and readiness installations.
VOID ReportLegacySide(JsonWriter &J);
VOID ReportAcpiSide(JsonWriter &J);
VOID ReportOnboardLan(JsonWriter &J);
VOID ReportSetupSide(JsonWriter &J);
VOID ReportDevicesSide(JsonWriter &J);

}  // namespace fwside
