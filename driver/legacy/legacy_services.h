// The legacy hooks' use of LegacyServicesProtocol: each hook locates it itself, just before use,
// and opens the F-segment window around its stores.
#pragma once

#include "driver/platform/legacy_services_protocol.h"

// The interface, or null when it cannot be located.
LegacyServicesProtocol *LocateLegacyServices();
// Opens the F-segment window. The status is not examined by any caller: a failed open shows only
// as stores the chipset drops, which is how the board behaves.
VOID OpenFSegment(LegacyServicesProtocol *Services);
VOID CloseFSegment(LegacyServicesProtocol *Services);
