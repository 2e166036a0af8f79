// Seed corpora of the fwpack fuzz targets: crafted images shaped like OVMF's, a driver file, and
// dependency expressions as bytes and as text. Usage: fwpack_fuzz_seeds DIR
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/fwpack_fixtures.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/driver_file.h"

namespace {

void Write(const std::filesystem::path &Path, const fwpack::Bytes &B) {
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(B.data()),
                                               static_cast<std::streamsize>(B.size()));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    return 2;
  }
  std::filesystem::path Dir = argv[1];
  fwpack::Bytes Image = fwpack::test::MakeOvmfLikeImage(16 * 1024, 8 * 1024);
  fwpack::DriverFileOptions O;
  O.Name = fwpack::GuidFromName("seed");
  O.UserInterfaceName = "seed";
  O.Depex = fwpack::CompileDepex(fwpack::DefaultDriverDepex);
  fwpack::Bytes Driver = fwpack::BuildDriverFile(fwpack::test::MakeTinyDriverImage(), O);
  O.Compress = fwpack::Compression::Lzma;
  fwpack::Bytes Lzma = fwpack::BuildDriverFile(fwpack::test::MakeTinyDriverImage(), O);
  O.Compress = fwpack::Compression::Tiano;
  fwpack::Bytes Tiano = fwpack::BuildDriverFile(fwpack::test::MakeTinyDriverImage(), O);
  Write(Dir / "fwpack_image_fuzz" / "ovmf-like.fd", Image);
  Write(Dir / "fwpack_image_fuzz" / "driver.ffs", Driver);
  Write(Dir / "fwpack_image_fuzz" / "driver-lzma.ffs", Lzma);
  Write(Dir / "fwpack_image_fuzz" / "driver-tiano.ffs", Tiano);
  Write(Dir / "fwpack_insert_fuzz" / "ovmf-like.fd", Image);
  Write(Dir / "fwpack_insert_fuzz" / "dxe-volume.fd", fwpack::test::MakeVolume(
      {fwpack::test::MakeRawFile("D6A2CB7F-6A18-4E2F-B43B-9920A733700A", 0x05)}, 4096));
  // A DXE volume too full for the seed driver, so that the insertion grows it inside its section.
  fwpack::Bytes Full = fwpack::test::MakeOvmfLikeImage(256, 8 * 1024);
  Write(Dir / "fwpack_insert_fuzz" / "full-dxe-volume.fd", Full);
  // Volumes after a 4 KiB block, the second with a header checksum that does not hold.
  fwpack::Bytes Blocked(4096, 0xFF);
  Blocked.insert(Blocked.end(), Image.begin(), Image.end());
  fwpack::Bytes Damaged = fwpack::test::MakeVolume({fwpack::test::MakeRawFile("22222222-2222-3333-4444-555555555555", 0x07)}, 1024);
  Damaged[50] ^= 0x01;
  Blocked.insert(Blocked.end(), Damaged.begin(), Damaged.end());
  Write(Dir / "fwpack_image_fuzz" / "after-a-block-and-damaged.fd", Blocked);
  Write(Dir / "fwpack_insert_fuzz" / "after-a-block-and-damaged.fd", Blocked);
  Write(Dir / "fwpack_depex_fuzz" / "default.bin", O.Depex);
  std::string Text = "NOT (timer OR cpu) AND {11111111-2222-3333-4444-555555555555}";
  Write(Dir / "fwpack_depex_fuzz" / "infix.txt", fwpack::Bytes(Text.begin(), Text.end()));
  return 0;
}
