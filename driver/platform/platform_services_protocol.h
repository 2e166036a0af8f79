// The platform services table: function pointers that take no interface pointer. The driver calls
// only the fifteenth, InvokeService, with a 16-byte request record and a flag.
#pragma once

#include "driver/platform/uefi_services.h"

// Natural alignment: the UINT16 at 2, a gap at 5-7 before the UINT32, a tail gap at 13-15.
struct ServiceRequest {
  UINT8 Byte0;
  UINT8 Byte1;
  UINT16 Word2;
  UINT8 Byte4;
  UINT32 Dword8;
  UINT8 Byte12;
};
static_assert(sizeof(ServiceRequest) == 16);
static_assert(offsetof(ServiceRequest, Byte1) == 1);
static_assert(offsetof(ServiceRequest, Word2) == 2);
static_assert(offsetof(ServiceRequest, Byte4) == 4);
static_assert(offsetof(ServiceRequest, Dword8) == 8);
static_assert(offsetof(ServiceRequest, Byte12) == 12);

using PlatformInvokeService = EFI_STATUS(EFIAPI *)(ServiceRequest *Request, BOOLEAN Flag);

struct PlatformServicesProtocol {
  VOID *Members[14];  // not called by the driver
  PlatformInvokeService InvokeService;
};
static_assert(offsetof(PlatformServicesProtocol, InvokeService) == 14 * sizeof(VOID *));

constexpr EFI_GUID PlatformServicesProtocolGuid = {0x2AD8E2D2, 0x2E91, 0x4CD1, {0x95, 0xF5, 0xE7, 0x8F, 0xE5, 0xEB, 0xE3, 0x16}};
