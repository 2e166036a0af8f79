// The firmware file of a DXE driver: EFI_FV_FILETYPE_DRIVER with DXE_DEPEX, PE32, USER_INTERFACE
// and VERSION sections; with compression the dependency expression and the PE32 image sit inside
// one GUID-defined section (LZMA or Tiano) and the name and version stay outside, readable without
// decoding.
#pragma once

#include <string>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/guid.h"

namespace fwpack {

enum class Compression { None, Lzma, Tiano };

struct DriverFileOptions {
  Guid Name;
  std::string UserInterfaceName;
  Bytes Depex;                     // DXE_DEPEX body, END included
  Compression Compress = Compression::None;
  std::string VersionText = "1.0";
  uint16_t BuildNumber = 0;
  uint32_t DataAlignment = 8;      // of the file's data in its volume
  bool ErasesToOnes = true;        // the state byte as a volume erasing to 0xFF stores it
};

// Refuses an image that is not a PE32+ x86-64 boot-service or runtime driver.
Bytes BuildDriverFile(const Bytes &PeImage, const DriverFileOptions &Options);

}  // namespace fwpack
