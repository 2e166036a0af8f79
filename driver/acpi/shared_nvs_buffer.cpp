// Allocates the shared ACPI NVS page, clears the bytes in use and publishes its address in "GNVS_PTR".
#include "driver/acpi/shared_nvs_buffer.h"

#include "driver/platform/service_context.h"

DRIVER_STATE EFI_PHYSICAL_ADDRESS SharedNvsAddress;

// The page must lie wholly below 4 GiB: the DSDT's region offset is a 32-bit value.
constexpr EFI_PHYSICAL_ADDRESS SharedNvsHighestAddress = 0xFFFFFFFF;

// Volatile, visible to boot and runtime code.
constexpr UINT32 SharedNvsVariableAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

EFI_STATUS AllocateSharedNvsBuffer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SharedNvsAddress = SharedNvsHighestAddress;
  EFI_STATUS Status =
      ServiceContext.BootServices->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, 1, &SharedNvsAddress);
  if (EFI_ERROR(Status)) {
    SharedNvsAddress = 0;
    return EFI_SUCCESS;
  }
  ServiceContext.BootServices->SetMem(reinterpret_cast<VOID *>(SharedNvsAddress), SharedNvsLength, 0);
  (void)ServiceContext.RuntimeServices->SetVariable(u"GNVS_PTR", &SharedNvsVariableGuid, SharedNvsVariableAttributes,
                                                    sizeof(SharedNvsAddress), &SharedNvsAddress);
  return EFI_SUCCESS;
}
