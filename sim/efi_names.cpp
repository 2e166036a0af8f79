#include "sim/efi_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "report/names.h"

namespace sim {

std::string StatusName(EFI_STATUS Status) {
  const char *Name = report::StatusName(Status);
  return Name != nullptr ? Name : HexValue(Status);
}

// Finds the status by naming each candidate and comparing text. The match is exact, including
// case.
std::optional<EFI_STATUS> ParseStatus(const std::string &Name) {
  // Every status with a name is an error code below 64 or success.
  for (EFI_STATUS Code = 0; Code < 64; ++Code) {
    // Each number is tried as it is and then as an error code: 14 matches "EFI_NOT_FOUND" only in
    // its second form.
    for (EFI_STATUS Status : {Code, EfiError(Code)}) {
      const char *Known = report::StatusName(Status);
      if (Known != nullptr && Name == Known) {
        return Status;
      }
    }
  }
  return std::nullopt;
}

std::string GuidName(const EFI_GUID &Guid) {
  const char *Name = report::GuidName(Guid);
  return Name != nullptr ? Name : GuidText(Guid);
}

std::string Narrow(const char16_t *Text) {
  std::string Out;
  if (Text == nullptr) {
    return Out;
  }
  for (; *Text != 0; ++Text) {
    // Each unit outside ASCII becomes one '?', so a surrogate pair gives two.
    Out += *Text < 0x80 ? static_cast<char>(*Text) : '?';
  }
  return Out;
}

std::u16string Widen(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

std::string Hex(const void *Data, size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  const auto *Bytes = static_cast<const uint8_t *>(Data);
  for (size_t I = 0; I < Size; ++I) {
    Out += Digits[Bytes[I] >> 4];
    Out += Digits[Bytes[I] & 15];
  }
  return Out;
}

std::string HexValue(uint64_t Value) {
  char Buf[24];
  // The longest result is "0x", 16 digits and a terminator, 19 bytes in all.
  std::snprintf(Buf, sizeof Buf, "0x%llX", static_cast<unsigned long long>(Value));
  return Buf;
}

}  // namespace sim
