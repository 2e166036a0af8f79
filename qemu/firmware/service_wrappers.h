// The in-place wrappers of the firmware's services: each wrapper records a call made from the
// driver's loaded image into the recorder (recorder.h), applies any fault the board injects, and
// forwards to the firmware's own service. Notification functions the driver arms are routed
// through a trampoline that counts their runs.
#pragma once

#include "driver/platform/uefi_services.h"

namespace fwside {

// Token 2, asked by the driver, is the ECAM base that the firmware's MCFG table gives; every other
// token, and every other caller, gets the firmware's own answer.
constexpr UINTN PciExpressBaseToken = 2;

// Patches the boot-services, runtime-services and PCD_PROTOCOL tables in place and recomputes the
// two service tables' CRC32. Returns the status of locating PCD_PROTOCOL (the others cannot fail).
EFI_STATUS InstallRecorder(EFI_SYSTEM_TABLE *SystemTable);

}  // namespace fwside
