// GUIDs as firmware stores them (a UINT32, two UINT16 and eight bytes, little-endian) and in
// registry text, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace fwpack {

struct Guid {
  std::array<uint8_t, 16> Bytes{};
  bool operator==(const Guid &Other) const = default;
};

// Registry text with or without braces; nullopt when it is not one.
std::optional<Guid> ParseGuid(const std::string &Text);
// Registry text without braces, upper case.
std::string FormatGuid(const Guid &G);
// The 16 bytes at Data.
Guid GuidAt(const uint8_t *Data);
// A GUID fixed by a name (RFC 9562 version 8 layout over a 128-bit hash of the name), so the file
// of a driver keeps its name from one build to the next.
Guid GuidFromName(const std::string &Name);

}  // namespace fwpack
