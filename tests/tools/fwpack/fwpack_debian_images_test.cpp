// fwpack on every UEFI image Debian ships (packages ovmf, ovmf-ia32, qemu-efi-aarch64,
// qemu-efi-arm, seabios): each is read whole with its one DXE volume, what holds no volume is
// refused as such, a damaged copy lists its damaged volume and refuses an insertion before any
// encoding, an IA32 image refuses an x64 driver, and the ARM image's nearly full DXE volume grows.
// A test whose image is not installed is skipped, saying which package ships it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testkit/fwpack_fixtures.h"
#include "tools/fwpack/driver_file.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/image_listing.h"
#include "tools/fwpack/image_tree.h"
#include "tools/fwpack/volume_insert.h"

namespace fwpack {
namespace {

struct Installed {
  const char *Path, *Package;
};

// The image at Path, or empty when it is not installed.
Buffer Load(const Installed &I) {
  if (!std::filesystem::exists(I.Path)) {
    return nullptr;
  }
  std::ifstream In(I.Path, std::ios::binary);
  return std::make_shared<const Bytes>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

#define LOAD_OR_SKIP(Var, Image)                                                      \
  Buffer Var = Load(Image);                                                           \
  if (!Var) {                                                                         \
    GTEST_SKIP() << (Image).Path << " is not installed (Debian package " << (Image).Package << ")"; \
  }

const Installed Ovmf4M{"/usr/share/OVMF/OVMF_CODE_4M.fd", "ovmf"};
const Installed Ovmf32{"/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd", "ovmf-ia32"};
const Installed QemuEfiAarch64{"/usr/share/qemu-efi-aarch64/QEMU_EFI.fd", "qemu-efi-aarch64"};

void DxeVolumes(const std::vector<SectionNode> &Sections, std::vector<const VolumeNode *> &Out);
void DxeVolumes(const VolumeNode &V, std::vector<const VolumeNode *> &Out) {
  for (const FileNode &F : V.Files) {
    if (F.Type == file::TypeDxeCore && F.Live()) {
      Out.push_back(&V);
    }
    DxeVolumes(F.Sections, Out);
  }
}
void DxeVolumes(const std::vector<SectionNode> &Sections, std::vector<const VolumeNode *> &Out) {
  for (const SectionNode &S : Sections) {
    for (const VolumeNode &V : S.Volumes) {
      DxeVolumes(V, Out);
    }
    DxeVolumes(S.Children, Out);
  }
}

const VolumeNode &OnlyDxeVolume(const ImageTree &T) {
  std::vector<const VolumeNode *> Found;
  for (const VolumeNode &V : T.Volumes) {
    DxeVolumes(V, Found);
  }
  EXPECT_EQ(Found.size(), 1u);
  return *Found.at(0);
}

uint16_t DxeCoreMachine(const VolumeNode &Dxe) {
  for (const FileNode &F : Dxe.Files) {
    if (F.Type == file::TypeDxeCore) {
      return ImageMachine(F.Sections).value_or(0);
    }
  }
  return 0;
}

struct ImageCase {
  Installed Image;
  std::vector<size_t> Volumes;  // offsets of the top-level volumes
  uint16_t Machine;             // of the DXE core
  size_t MinDxeFiles;
};

void PrintTo(const ImageCase &C, std::ostream *Os) { *Os << C.Image.Path; }

class DebianImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DebianImage, ReadsWholeWithOneDxeVolumeAndNoDamage) {
  const ImageCase &C = GetParam();
  LOAD_OR_SKIP(Image, C.Image);
  ImageTree T = ParseInput(Image);
  std::vector<size_t> Offsets;
  for (const VolumeNode &V : T.Volumes) {
    Offsets.push_back(V.Offset);
    EXPECT_EQ(FirstDamage(V), "") << C.Image.Path;
  }
  EXPECT_EQ(Offsets, C.Volumes) << C.Image.Path;
  const VolumeNode &Dxe = OnlyDxeVolume(T);
  EXPECT_NE(Dxe.Of, nullptr) << "the DXE volume lies in a decoded payload";
  EXPECT_GE(Dxe.Files.size(), C.MinDxeFiles);
  EXPECT_EQ(DxeCoreMachine(Dxe), C.Machine) << C.Image.Path;
  // One line per volume and file by default: far fewer than with the sections.
  ListingOptions Sections;
  Sections.Sections = true;
  size_t Short = 0, Long = 0;
  for (char Ch : ListImage(T)) Short += Ch == '\n';
  for (char Ch : ListImage(T, Sections)) Long += Ch == '\n';
  EXPECT_LT(Short, Long / 3) << C.Image.Path;
}

INSTANTIATE_TEST_SUITE_P(
    Debian, DebianImage,
    ::testing::Values(ImageCase{Ovmf4M, {0x0, 0x348000}, 0x8664, 100},
                      ImageCase{{"/usr/share/OVMF/OVMF_CODE.fd", "ovmf"}, {0x0, 0x1AC000}, 0x8664, 100},
                      ImageCase{Ovmf32, {0x0, 0x348000}, 0x14C, 100},
                      ImageCase{QemuEfiAarch64, {0x1000}, 0xAA64, 90},
                      ImageCase{{"/usr/share/AAVMF/AAVMF_CODE.fd", "qemu-efi-aarch64"}, {0x1000}, 0xAA64, 90},
                      ImageCase{{"/usr/share/AAVMF/AAVMF32_CODE.fd", "qemu-efi-arm"}, {0x1000}, 0x1C2, 90}),
    [](const ::testing::TestParamInfo<ImageCase> &I) {
      std::string Name = std::filesystem::path(I.param.Image.Path).stem().string();
      for (char &Ch : Name) {
        Ch = std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
      }
      return Name;
    });

// Files that hold no firmware volume are refused as such, not read as a file header: a legacy
// BIOS image and an all-zero variable store.
TEST(DebianImages, WhatHoldsNoVolumeIsRefusedAsSuch) {
  std::string Missing;
  for (const Installed &I : {Installed{"/usr/share/seabios/bios.bin", "seabios"},
                             Installed{"/usr/share/AAVMF/AAVMF_VARS.fd", "qemu-efi-aarch64"}}) {
    Buffer Image = Load(I);
    if (!Image) {
      Missing += std::string(" ") + I.Path + " (Debian package " + I.Package + ")";
      continue;
    }
    try {
      ParseInput(Image);
      ADD_FAILURE() << I.Path << " read as an image";
    } catch (const Refusal &R) {
      EXPECT_STREQ(R.what(), "no firmware volume found, and it is no firmware file either") << I.Path;
    }
  }
  if (!Missing.empty()) {
    GTEST_SKIP() << "not installed:" << Missing;
  }
}

// One flipped byte in the SEC volume's header checksum: the volume is still listed, damaged, and
// an insertion is refused at once, naming it.
TEST(DebianImages, ADamagedSecVolumeIsListedAndRefusesAnInsertion) {
  LOAD_OR_SKIP(Original, Ovmf4M);
  Bytes Copy = *Original;
  Copy.at(0x348032) ^= 0x01;
  Buffer Damaged = std::make_shared<const Bytes>(std::move(Copy));
  ImageTree T = ParseInput(Damaged);
  ASSERT_EQ(T.Volumes.size(), 2u);
  EXPECT_FALSE(T.Volumes[1].HeaderChecksumValid);
  EXPECT_EQ(T.Volumes[1].Files.size(), 4u);
  EXPECT_NE(ListImage(T).find("volume at 0x348000, 212992 bytes, FFS2, name {763BED0D-DE9F-48F5-81F1-3E90E1B1A015}, "
                              "erases to 0xFF, header checksum INVALID, 4 files, 0 bytes free: DAMAGED\n"),
            std::string::npos);
  InsertReport Report;
  try {
    (void)InsertFiles(Damaged, {test::MakeDriverFileFor(0x8664, "1CA5A2A6-9840-8888-80F9-CDF365B39A85")}, Report);
    ADD_FAILURE() << "inserted";
  } catch (const Refusal &R) {
    EXPECT_STREQ(R.what(), "the image has a damaged volume (--keep-damaged inserts and keeps it as it is): volume at "
                           "0x348000: its header checksum does not hold");
  }
  EXPECT_TRUE(Report.Rewritten.empty()) << "refused before the LZMA work";
}

TEST(DebianImages, AnIa32ImageRefusesAnX64Driver) {
  LOAD_OR_SKIP(Image, Ovmf32);
  InsertReport Report;
  try {
    (void)InsertFiles(Image, {test::MakeDriverFileFor(0x8664, "1CA5A2A6-9840-8888-80F9-CDF365B39A85")}, Report);
    ADD_FAILURE() << "inserted";
  } catch (const Refusal &R) {
    EXPECT_STREQ(R.what(), "file 1CA5A2A6-9840-8888-80F9-CDF365B39A85 holds an x64 (0x8664) image; the DXE core of "
                           "this image is IA32 (0x14C) and would not start it");
  }
  EXPECT_TRUE(Report.Rewritten.empty());
}

// The ARM image's DXE volume has 16 bytes free: asked to, it grows inside its LZMA section, which
// the outer volume has room for; the flash keeps its size and everything else its place. Not
// asked to, the insertion is refused at once.
TEST(DebianImages, TheArmImagesNearlyFullDxeVolumeGrows) {
  LOAD_OR_SKIP(Image, QemuEfiAarch64);
  Bytes Driver = test::MakeDriverFileFor(0xAA64, "1CA5A2A6-9840-8888-80F9-CDF365B39A85", 20000);
  InsertReport Refused;
  EXPECT_THROW((void)InsertFiles(Image, {Driver}, Refused), Refusal);
  EXPECT_TRUE(Refused.Rewritten.empty());
  InsertReport Report;
  InsertOptions Grow;
  Grow.Grow = true;
  Bytes Out = InsertFiles(Image, {Driver}, Report, ParseLimits{}, Grow);
  EXPECT_EQ(Out.size(), Image->size());
  EXPECT_EQ(Report.FreeBefore, 16u);
  EXPECT_GT(Report.LengthAfter, Report.LengthBefore);
  ImageTree Before = ParseInput(Image), After = ParseInput(std::make_shared<const Bytes>(Out));
  ASSERT_EQ(After.Volumes.size(), 1u);
  EXPECT_EQ(FirstDamage(After.Volumes[0]), "");
  const VolumeNode &Dxe = OnlyDxeVolume(After);
  EXPECT_EQ(Dxe.Length, Report.LengthAfter);
  EXPECT_EQ(Dxe.Note, "");
  EXPECT_EQ(Dxe.Files.size(), OnlyDxeVolume(Before).Files.size() + 1);
  EXPECT_EQ(Dxe.Files.back().Name, *ParseGuid("1CA5A2A6-9840-8888-80F9-CDF365B39A85"));
  // The 4 KiB block before the volume is untouched.
  EXPECT_TRUE(std::equal(Image->begin(), Image->begin() + 0x1000, Out.begin()));
}

}  // namespace
}  // namespace fwpack
