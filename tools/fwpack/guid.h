// GUIDs as firmware stores them (a UINT32, two UINT16 and eight bytes, little-endian) and in
// registry text, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/platform/uefi_base.h"
#include "sim/guid_string.h"

namespace fwpack {

// The firmware's own GUID type; its 16 bytes in memory are the stored form.
using Guid = EFI_GUID;

// The 16 bytes of G as firmware stores them.
inline const uint8_t *GuidBytes(const Guid &G) { return reinterpret_cast<const uint8_t *>(&G); }
// Registry text with or without braces; nullopt when it is not one.
using sim::ParseGuid;
// Registry text without braces, upper case.
inline std::string FormatGuid(const Guid &G) { return sim::GuidText(G); }
// The 16 bytes at Data.
Guid GuidAt(const uint8_t *Data);
// A GUID fixed by a name (RFC 9562 version 8 layout over a 128-bit hash of the name), so the file
// of a driver keeps its name from one build to the next.
Guid GuidFromName(const std::string &Name);

}  // namespace fwpack
