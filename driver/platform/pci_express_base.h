// The base of PCI Express enhanced configuration space, configuration-database token 2, and the
// cached configuration-database interface it is read from.
#pragma once

#include "driver/platform/pcd_protocol.h"

constexpr UINTN PciExpressBaseToken = 2;

// 0 until entry has read token 2, and stays 0 when the token reads 0.
extern UINT64 PciExpressBase;

// Locates PCD_PROTOCOL on first use and caches it; null when the firmware has none.
PCD_PROTOCOL *GetPlatformConfigDb();

// PciExpressBase when known; otherwise token 2 read anew (not stored), or 0 without a database.
UINT64 GetPciExpressBase();
