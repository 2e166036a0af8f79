// Reads and writes the "Setup" variable as one whole record.
#include "driver/platform/setup_variable.h"

#include "driver/platform/service_context.h"

EFI_STATUS ReadSetup(SetupData *Record) {
  EFI_GUID Guid = SetupVariableGuid;
  UINTN DataSize = SetupDataSize;
  EFI_STATUS Status = ServiceContext.RuntimeServices->GetVariable(u"Setup", &Guid, nullptr, &DataSize, Record);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A record shorter than the layout leaves the rest of the buffer undefined.
  return DataSize == SetupDataSize ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS WriteSetup(const SetupData *Record) {
  EFI_GUID Guid = SetupVariableGuid;
  return ServiceContext.RuntimeServices->SetVariable(u"Setup", &Guid, SetupVariableAttributes, SetupDataSize, Record);
}
