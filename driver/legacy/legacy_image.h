// The legacy BIOS image in the F segment: its signature (platform/legacy_image_layout.h), which
// every patch tests before touching anything.
#pragma once

#include "driver/platform/hardware_access.h"
#include "driver/platform/legacy_image_layout.h"

// One dword read; no window is needed to read the F segment.
inline bool LegacyImagePresent() { return PhysRead32(LegacyImageSignatureAddress) == LegacyImageSignature; }
