// The reviewer's view of an image or a file list: one line per volume, file and section, indented
// by nesting. Offsets are those in the buffer the node lives in (the image, or a decoded payload).
#pragma once

#include <string>

#include "tools/fwpack/image_tree.h"

namespace fwpack {

std::string ListImage(const ImageTree &Tree);

}  // namespace fwpack
