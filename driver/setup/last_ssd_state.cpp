// Copies Setup byte 500 into "LastSsdState" under EFI_GLOBAL_VARIABLE, where the board's
// legacy-boot consumers read it for the rest of the boot.
#include "driver/setup/last_ssd_state.h"

#include "driver/platform/service_context.h"
#include "driver/platform/setup_variable.h"

constexpr UINT32 LastSsdStateAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

VOID MirrorLastSsdState(EFI_EVENT Event, VOID *Context) {
  SetupData Record;
  if (EFI_ERROR(ReadSetup(&Record))) {
    return;
  }
  (void)ServiceContext.RuntimeServices->SetVariable(u"LastSsdState", &EfiGlobalVariableGuid, LastSsdStateAttributes, 1,
                                                    &Record.Bytes[SsdStateOffset]);
}
