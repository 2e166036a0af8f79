/*
 * Converts GUIDs between registry text and the 16 stored bytes, and derives one from a name. Text
 * order and stored order differ in the first three fields, and ParseGuid and FormatGuid apply the
 * same swap in opposite directions. GuidFromName goes through text so that ParseGuid does the
 * reordering for it.
 */
#include "tools/fwpack/guid.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace fwpack {

std::optional<Guid> ParseGuid(const std::string &Text) {
  std::string T = Text;
  // Braces are removed only as a pair; text with just one is 37 characters long and fails the
  // length test below.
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
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold.
    if (!std::isxdigit(static_cast<unsigned char>(T[I]))) {
      return std::nullopt;
    }
    Digits += T[I];
  }
  uint8_t Raw[16];  // in text order
  for (int I = 0; I < 16; ++I) {
    Raw[I] = static_cast<uint8_t>(std::stoul(Digits.substr(2 * I, 2), nullptr, 16));
  }
  Guid G;
  // Data1, Data2 and Data3 are stored little-endian; Data4 in text order.
  const int Order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Text beginning 8C8CE578 gives Raw 8C 8C E5 78, stored as 78 E5 8C 8C.
  for (int I = 0; I < 16; ++I) {
    G.Bytes[I] = Raw[Order[I]];
  }
  return G;
}

std::string FormatGuid(const Guid &G) {
  const auto &B = G.Bytes;
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", B[3], B[2],
                B[1], B[0], B[5], B[4], B[7], B[6], B[8], B[9], B[10], B[11], B[12], B[13], B[14], B[15]);
  return Text;
}

// Data must have 16 readable bytes; no length is passed to check against.
Guid GuidAt(const uint8_t *Data) {
  Guid G;
  std::memcpy(G.Bytes.data(), Data, 16);
  return G;
}

Guid GuidFromName(const std::string &Name) {
  // Two FNV-1a passes with different offsets give 128 bits.
  uint64_t Halves[2] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
  // Each entry starts as the seed of a pass and ends as its hash. Changing the prefix, the seeds
  // or the multiplier changes the GUID of every named file.
  for (uint64_t &H : Halves) {
    for (char C : "board-firmware-file:" + Name) {
      H = (H ^ static_cast<unsigned char>(C)) * 0x100000001B3ull;
    }
  }
  uint8_t Raw[16];
  for (int I = 0; I < 8; ++I) {
    Raw[I] = static_cast<uint8_t>(Halves[0] >> (56 - 8 * I));
    Raw[8 + I] = static_cast<uint8_t>(Halves[1] >> (56 - 8 * I));
  }
  Raw[6] = static_cast<uint8_t>((Raw[6] & 0x0F) | 0x80);  // version 8
  Raw[8] = static_cast<uint8_t>((Raw[8] & 0x3F) | 0x80);  // variant 10
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", Raw[0],
                Raw[1], Raw[2], Raw[3], Raw[4], Raw[5], Raw[6], Raw[7], Raw[8], Raw[9], Raw[10], Raw[11], Raw[12],
                Raw[13], Raw[14], Raw[15]);
  return *ParseGuid(Text);
}

}  // namespace fwpack
