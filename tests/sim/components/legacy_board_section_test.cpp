// The board file's "legacy" section: node lists and raw bytes both give a device path, and the image
// file must be the whole F segment (its other refusals are in board_file_refusals_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

TEST(LegacyBoardSection, RefusesAnImageFileThatIsNotTheWholeSegment) {
  std::string Dir = ::testing::TempDir();
  std::ofstream(Dir + "/short.bin", std::ios::binary) << std::string(0xFFFF, '\xFF');
  try {
    (void)ParseBoardFile(R"({"legacy": {"fsegment_image": "short.bin"}})", Dir);
    ADD_FAILURE() << "a 65535-byte image was accepted";
  } catch (const BoardFileError &E) {
    EXPECT_THAT(E.what(), StartsWith("$.legacy.fsegment_image: the image file"));
  }
}

TEST(LegacyBoardSection, ANodeListEndsWithTheEndNodeAndRawBytesStayAsGiven) {
  BoardDescription B = ParseBoardFile(R"({"legacy": {"bbs": [], "device_paths": {
      "nodes": [{"type": 3, "subtype": 1, "data": "0100 0000"}],
      "raw": "0301 0400 7fff 0400"}}})");  // an ATAPI node too short for its two bytes
  EXPECT_THAT(B.Legacy.DevicePaths.at("nodes"), ElementsAreArray<uint8_t>({0x03, 0x01, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00,
                                                                           0x7F, 0xFF, 0x04, 0x00}));
  EXPECT_THAT(B.Legacy.DevicePaths.at("raw"), ElementsAreArray<uint8_t>({0x03, 0x01, 0x04, 0x00, 0x7F, 0xFF, 0x04, 0x00}));
}

}  // namespace
}  // namespace sim
