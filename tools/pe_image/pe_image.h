// A small bounded reader of PE32+ image headers (PE/COFF specification 11.0, sections 2-3):
// enough to check what firmware checks before it loads an EFI image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pe {

struct SectionHeader {
  std::string Name;
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t Characteristics = 0;
};

struct ImageHeaders {
  uint16_t Machine = 0;            // 0x8664 for x86-64
  uint16_t OptionalMagic = 0;      // 0x20B for PE32+
  uint16_t Subsystem = 0;          // 10 application, 11 boot-service driver, 12 runtime driver
  uint32_t AddressOfEntryPoint = 0;
  uint32_t SizeOfImage = 0;
  uint64_t ImageBase = 0;
  uint32_t ImportTableSize = 0;    // data directory 1
  uint32_t BaseRelocationSize = 0; // data directory 5
  std::vector<SectionHeader> Sections;
};

// Parses the headers of Image; an empty result with Error set when the bytes are not a PE32+ image.
std::optional<ImageHeaders> ReadImageHeaders(const std::vector<uint8_t> &Image, std::string &Error);

}  // namespace pe
