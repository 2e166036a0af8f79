/*
 * Moves integers between 64-bit values and little-endian bytes, lowest byte first. Each direction
 * has its own bounds handling: reads refuse with a message, in-place writes go through vector::at,
 * and appends grow the buffer.
 */
#include "tools/fwpack/byte_io.h"

#include <cstdio>

namespace fwpack {

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

uint64_t ReadLe(const uint8_t *Data, size_t Size, size_t At, unsigned Width, const char *What) {
  // At is compared first so that Size - At cannot wrap. With Size 10 and At 8, a Width of 4 is
  // refused because 2 < 4.
  if (At > Size || Size - At < Width) {
    throw Refusal(std::string(What) + " at " + Hex(At) + " runs past the end of its buffer (" + Hex(Size) +
                  " bytes)");
  }
  uint64_t Value = 0;
  for (unsigned I = 0; I < Width; ++I) {
    Value |= static_cast<uint64_t>(Data[At + I]) << (8 * I);
  }
  return Value;
}

void WriteLe(Bytes &B, size_t At, uint64_t Value, unsigned Width) {
  for (unsigned I = 0; I < Width; ++I) {
    B.at(At + I) = static_cast<uint8_t>(Value >> (8 * I));
  }
}

void AppendLe(Bytes &B, uint64_t Value, unsigned Width) {
  for (unsigned I = 0; I < Width; ++I) {
    B.push_back(static_cast<uint8_t>(Value >> (8 * I)));
  }
}

uint8_t Sum8(const uint8_t *Data, size_t Size) {
  uint8_t Sum = 0;
  for (size_t I = 0; I < Size; ++I) {
    Sum = static_cast<uint8_t>(Sum + Data[I]);
  }
  return Sum;
}

}  // namespace fwpack
