#include "tools/fwpack/guid.h"

#include <cstring>

namespace fwpack {

Guid GuidAt(const uint8_t *Data) {
  Guid G;
  std::memcpy(&G, Data, sizeof G);
  return G;
}

Guid GuidFromName(const std::string &Name) {
  // Two FNV-1a passes with different offsets give 128 bits.
  uint64_t Halves[2] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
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
  // The 16 bytes in text order: Data1 to Data3 big-endian as written, then Data4.
  Guid G{};
  G.Data1 = uint32_t{Raw[0]} << 24 | uint32_t{Raw[1]} << 16 | uint32_t{Raw[2]} << 8 | Raw[3];
  G.Data2 = static_cast<uint16_t>(Raw[4] << 8 | Raw[5]);
  G.Data3 = static_cast<uint16_t>(Raw[6] << 8 | Raw[7]);
  std::memcpy(G.Data4, Raw + 8, 8);
  return G;
}

}  // namespace fwpack
