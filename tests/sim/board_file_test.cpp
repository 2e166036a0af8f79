// Board files: the template reads back as the board, and the forms of numbers and Setup a file may use.
// (Every refusal names its field: board_refusals_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

TEST(BoardFile, TheTemplateReadsBackAsTheReferenceBoard) {
  BoardDescription Reference = ReferenceBoard();
  BoardDescription Read = ParseBoardFile(WriteBoardFile(Reference));
  EXPECT_EQ(WriteBoardFile(Read), WriteBoardFile(Reference));
  EXPECT_EQ(*Read.Setup, *Reference.Setup);
  EXPECT_EQ(Read.Script.size(), Reference.Script.size());
}

TEST(BoardFile, AcceptsHexAndDecimalAndANullSetup) {
  BoardDescription B = ParseBoardFile(R"({"setup": null, "pcd": {"pci_express_base": 0},
      "script": [{"step": "entry"}, {"step": "milestone-a", "count": 2, "tpl": "callback"}]})");
  EXPECT_FALSE(B.Setup.has_value());
  EXPECT_EQ(B.PciExpressBase, 0u);
  ASSERT_EQ(B.Script.size(), 2u);
  EXPECT_EQ(B.Script[1].Count, 2u);
  EXPECT_EQ(B.Script[1].Tpl, TPL_CALLBACK);
  BoardDescription C = ParseBoardFile(R"({"setup": {"size": "0x3F1", "bytes": {"0x1F4": "0x7", "566": 2}}})");
  EXPECT_EQ((*C.Setup)[500], 7);
  EXPECT_EQ((*C.Setup)[566], 2);
  EXPECT_EQ(C.Setup->size(), 1009u);
}

}  // namespace
}  // namespace sim
