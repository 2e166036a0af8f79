// GUIDs as text for the host programs: the registry form of driver/platform/guid_text.h in a
// std::string, and its parser. The simulator, its reports and the tools all use these two.
#pragma once

#include <optional>
#include <string>

#include "driver/platform/guid_text.h"

namespace sim {

// XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, upper case, without braces.
inline std::string GuidText(const EFI_GUID &G) {
  std::string Text(GuidTextLength, '\0');
  FormatGuidText(G, Text.data());
  return Text;
}

// Registry text with or without its braces; nullopt when it is not exactly one GUID.
inline std::optional<EFI_GUID> ParseGuid(const std::string &Text) {
  EFI_GUID G{};
  if (!ParseGuidText(Text.data(), Text.size(), &G)) {
    return std::nullopt;
  }
  return G;
}

}  // namespace sim
