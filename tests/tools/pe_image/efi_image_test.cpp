// The EFI image as firmware sees it: PE32+, x86-64, a boot-service driver whose entry point is in
// its code section, and nothing to import, since no library is there to provide it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/pe_image/pe_image.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TEST(EfiImage, IsAnX64BootServiceDriverWithoutImports) {
  std::vector<uint8_t> Image = ReadFile(BOARD_EFI_IMAGE);
  ASSERT_FALSE(Image.empty()) << BOARD_EFI_IMAGE << " is missing: build the efi preset first";
  std::string Error;
  auto H = pe::ReadImageHeaders(Image, Error);
  ASSERT_TRUE(H.has_value()) << Error;
  EXPECT_EQ(H->OptionalMagic, 0x20B);
  EXPECT_EQ(H->Machine, 0x8664);
  EXPECT_EQ(H->Subsystem, 11);
  EXPECT_EQ(H->ImportTableSize, 0u);
  bool EntryInCode = false;
  for (const auto &S : H->Sections) {
    bool Code = (S.Characteristics & 0x20000000u) != 0;  // IMAGE_SCN_MEM_EXECUTE
    EntryInCode |= Code && H->AddressOfEntryPoint >= S.VirtualAddress &&
                   H->AddressOfEntryPoint < S.VirtualAddress + S.VirtualSize;
  }
  EXPECT_TRUE(EntryInCode) << "entry point RVA " << H->AddressOfEntryPoint;
  std::printf("EFI image: %zu bytes on disk, SizeOfImage %u, %zu sections\n", Image.size(), H->SizeOfImage,
              H->Sections.size());
  RecordProperty("file_size", static_cast<int>(Image.size()));
}

// Flash is scarce: the image with every feature stays within 12 KiB on disk.
TEST(EfiImage, FitsTwelveKibibytes) {
  std::vector<uint8_t> Image = ReadFile(BOARD_EFI_IMAGE);
  ASSERT_FALSE(Image.empty()) << BOARD_EFI_IMAGE << " is missing: build the efi preset first";
  EXPECT_LE(Image.size(), 12288u);
}

TEST(PeReader, RefusesTruncatedAndForeignImages) {
  std::string Error;
  EXPECT_FALSE(pe::ReadImageHeaders({}, Error));
  std::vector<uint8_t> Image = ReadFile(BOARD_EFI_IMAGE);
  ASSERT_GT(Image.size(), 0x200u);
  std::vector<uint8_t> Short(Image.begin(), Image.begin() + 0x90);
  EXPECT_FALSE(pe::ReadImageHeaders(Short, Error));
  std::vector<uint8_t> Elf = {0x7F, 'E', 'L', 'F'};
  Elf.resize(256);
  EXPECT_FALSE(pe::ReadImageHeaders(Elf, Error));
  EXPECT_EQ(Error, "no MZ header");
}

}  // namespace
