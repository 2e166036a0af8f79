// Whole-file reads, and writes that appear only when complete (a temporary file beside the
// output, renamed at the end), so a refused input never leaves a partial output behind.
#pragma once

#include <string>

#include "tools/fwpack/byte_io.h"

namespace fwpack {

Bytes ReadWholeFile(const std::string &Path);
void WriteFileAtomically(const std::string &Path, const Bytes &Data);

}  // namespace fwpack
