// The reviewer's view of an image or a file list, indented by nesting: one line per volume and per
// file, volumes nested in a file's sections under it; with Sections, one line per section too.
// Offsets are those in the buffer the node lives in: image offsets, or "payload" offsets inside
// a decoded section (the line of the section or file that holds the payload says so).
#pragma once

#include <string>

#include "tools/fwpack/image_tree.h"

namespace fwpack {

struct ListingOptions {
  bool Sections = false;  // a line per section, with its type, offset, size and what it holds
};

std::string ListImage(const ImageTree &Tree, const ListingOptions &Options = {});

}  // namespace fwpack
