// Readable names for statuses, GUIDs and UCS-2 strings, and their parsers, for reports and board files.
#pragma once

#include <optional>
#include <string>

#include "driver/platform/uefi_base.h"
#include "sim/guid_string.h"  // GuidText, ParseGuid

namespace sim {

std::string StatusName(EFI_STATUS Status);
std::optional<EFI_STATUS> ParseStatus(const std::string &Name);
// A name for the GUIDs the driver and the board use, or the registry form.
std::string GuidName(const EFI_GUID &Guid);
std::string Narrow(const char16_t *Text);
std::u16string Widen(const std::string &Text);
std::string Hex(const void *Data, size_t Size);
std::string HexValue(uint64_t Value);

}  // namespace sim
