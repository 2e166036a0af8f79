// LocateProtocol with a null interface taken as absent.
#include "driver/platform/located_interface.h"

#include "driver/platform/service_context.h"

VOID *LocateInterface(const EFI_GUID *Guid) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(ServiceContext.BootServices->LocateProtocol(Guid, nullptr, &Interface))) {
    return nullptr;
  }
  return Interface;
}
