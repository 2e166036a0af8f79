// The board file's "legacy" section: refusals name the field; node lists and raw bytes both give
// a device path, and the image file must be the whole F segment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

TEST(LegacyBoardSection, RefusesWithTheFieldsPath) {
  const std::pair<const char *, const char *> Cases[] = {
      {R"({"legacy": {"remove_mode": "drop"}})", "$.legacy.remove_mode:"},
      {R"({"legacy": {"bbs": [{"device_path": "none"}]}})", "$.legacy.bbs[0].device_path: no device path named"},
      {R"({"legacy": {"bbs": [{"subclass": 256}]}})", "$.legacy.bbs[0].subclass:"},
      {R"({"legacy": {"bbs": [{"device_path": "cdrom", "handle": 5}]}})", "$.legacy.bbs[0]: give device_path or handle"},
      {R"({"legacy": {"fsegment_patches": [{"address": "0xFFFFE", "bytes": "0011 2233"}]}})",
       "$.legacy.fsegment_patches[0].address:"},
      {R"({"legacy": {"fsegment_image": "no-such-image.bin"}})", "$.legacy.fsegment_image: cannot read"},
      {R"({"legacy": {"device_paths": {"p": [{"type": 3}]}}})", "$.legacy.device_paths.p[0]: a node needs"},
      {R"({"legacy": {"device_paths": {"p": "0301zz"}}})", "$.legacy.device_paths.p: expected hex digits"},
      {R"({"legacy": {"device_paths": {"p": ""}}})", "$.legacy.device_paths.p: the path runs past its 0 bytes"},
      {R"({"legacy": {"device_paths": {"p": "0301 0800 0100 0000"}}})", "$.legacy.device_paths.p: the path runs past"},
      {R"({"legacy": {"device_paths": {"p": "0301 0800 0100"}}})", "$.legacy.device_paths.p: the node at offset 0"},
  };
  for (const auto &[Text, Path] : Cases) {
    try {
      (void)ParseBoardFile(Text);
      ADD_FAILURE() << "accepted: " << Text;
    } catch (const BoardFileError &E) {
      EXPECT_THAT(E.what(), StartsWith(Path)) << Text;
    }
  }
}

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
