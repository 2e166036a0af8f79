/*
 * Turns statuses, GUIDs, strings and raw bytes into text, and parses status names and GUIDs back.
 * Names come from the report tables; a value without one falls back to hex or to the registry
 * form. The parsers return nullopt for text they do not recognise, and no function keeps state
 * that changes between calls.
 */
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

std::string GuidText(const EFI_GUID &G) {
  // The registry form takes 36 characters and a terminator, which fits in 40.
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", G.Data1, G.Data2, G.Data3,
                G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7]);
  return Buf;
}

std::optional<EFI_GUID> ParseGuid(const std::string &Text) {
  std::string T = Text;
  // Braces are optional but must come as a pair: 38 characters are the 36 of the plain form plus
  // both braces.
  if (T.size() == 38 && T.front() == '{' && T.back() == '}') {
    T = T.substr(1, 36);
  }
  if (T.size() != 36 || T[8] != '-' || T[13] != '-' || T[18] != '-' || T[23] != '-') {
    return std::nullopt;
  }
  std::string Digits;
  for (size_t I = 0; I < T.size(); ++I) {
    if (I == 8 || I == 13 || I == 18 || I == 23) {
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(T[I]))) {
      return std::nullopt;
    }
    Digits += T[I];
  }
  // Positions count hex digits with the dashes removed, 32 in all. Every digit was checked above,
  // so stoull cannot throw here.
  auto Field = [&](size_t Pos, size_t Len) { return std::stoull(Digits.substr(Pos, Len), nullptr, 16); };
  EFI_GUID G{};
  G.Data1 = static_cast<UINT32>(Field(0, 8));
  G.Data2 = static_cast<UINT16>(Field(8, 4));
  G.Data3 = static_cast<UINT16>(Field(12, 4));
  for (int I = 0; I < 8; ++I) {
    // Two digits make one byte: byte 0 starts at digit 16 and byte 7 at digit 30.
    G.Data4[I] = static_cast<UINT8>(Field(16 + 2 * I, 2));
  }
  return G;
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
