// GUIDs as firmware stores them (a UINT32, two UINT16 and eight bytes, little-endian) and in
// registry text, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/platform/uefi_base.h"
#include "driver/platform/guid_text.h"

namespace fwpack {

// The firmware's own GUID type; its 16 bytes in memory are the stored form.
using Guid = EFI_GUID;

// The 16 bytes of G as firmware stores them.
inline const uint8_t *GuidBytes(const Guid &G) { return reinterpret_cast<const uint8_t *>(&G); }
// Registry text with or without braces; nullopt when it is not one (driver/platform/guid_text.h's
// parser; the tools' layer reaches no simulator header, so the std::string form is here).
inline std::optional<Guid> ParseGuid(const std::string &Text) {
  Guid G{};
  if (!ParseGuidText(Text.data(), Text.size(), &G)) {
    return std::nullopt;
  }
  return G;
}
// Registry text without braces, upper case.
inline std::string FormatGuid(const Guid &G) {
  std::string Text(GuidTextLength, '\0');
  FormatGuidText(G, Text.data());
  return Text;
}
// The 16 bytes at Data.
Guid GuidAt(const uint8_t *Data);
// A GUID fixed by a name (RFC 9562 version 8 layout over a 128-bit hash of the name), so the file
// of a driver keeps its name from one build to the next.
Guid GuidFromName(const std::string &Name);

}  // namespace fwpack
