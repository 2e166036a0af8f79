// Board files: every refusal names the field by its JSON path; the template reads back as the board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::StartsWith;

struct BadBoard {
  const char *Text;
  const char *Path;  // the message starts with this
};

TEST(BoardFile, RefusesWithTheFieldsPath) {
  const BadBoard Cases[] = {
      {R"({"setpu": {}})", "$.setpu: unknown field"},
      {R"({"setup": {"bytes": {"500": 256}}})", "$.setup.bytes.500: value 0x100 is above"},
      {R"({"setup": {"bytes": {"1009": 1}}})", "$.setup.bytes.1009:"},
      {R"({"setup": {"size": "many"}})", "$.setup.size: expected an unsigned integer"},
      {R"({"pcd": {"present": 1}})", "$.pcd.present: expected true or false"},
      {R"({"pcd": {"pci_express_base": "0xB0001000"}})", "$.pcd.pci_express_base: must be aligned"},
      {R"({"firmware": {"profile": "other"}})", "$.firmware.profile:"},
      {R"({"memory": {"ram_base": "0x80000", "ram_size": 4096}})", "$.memory.ram_base:"},
      {R"({"memory": {"ram_base": "0xFFFFF000", "ram_size": 8192}})", "$.memory.ram_size:"},
      {R"({"pci": [{"location": "0:20.0"}]})", "$.pci[0].location: expected a PCI location"},
      {R"({"pci": [{"location": "0:19.0"}, {"location": "0:19.0"}]})", "$.pci[1].location: a second function"},
      {R"({"pci": [{"location": "0:19.0", "config": {"0x0E": 1}}]})", "$.pci[0].config.0x0E:"},
      {R"({"pci": [{"location": "0:19.0", "bars": [1,2,3,4,5,6,7]}]})", "$.pci[0].bars:"},
      {R"({"faults": [{"service": "AllocatePages", "status": "EFI_SUCCESS"}]})", "$.faults[0].status:"},
      {R"({"faults": [{"service": "AllocatePages", "status": "EFI_NOPE"}]})", "$.faults[0].status: unknown status"},
      {R"({"script": [{"step": "entry"}, {"step": "milestone-d"}]})", "$.script[1].step: unknown step"},
      {R"({"script": [{"step": "milestone-a"}]})", "$.script: the script must hold one \"entry\" step"},
      {R"({"script": [{"step": "entry"}, {"step": "entry"}]})", "$.script[1]: the entry point runs exactly once"},
      {R"({"script": [{"step": "entry", "tpl": "high"}]})", "$.script[0].tpl:"},
      {R"({"script": [{"step": "entry"}, {"step": "legacy-boot", "count": -1}]})", "$.script[1].count: must not be negative"},
      // Windows are checked once every section is read, against the board's final address map.
      {R"({"onboard_lan": {"bar0": "0x7E000000"}})", "$.onboard_lan.bar0: the LAN register window [0x7E000000, 0x7E020000) overlaps the system RAM"},
      {R"({"onboard_lan": {"bar0": "0xF0000"}})", "$.onboard_lan.bar0: the LAN register window [0xF0000, 0x110000) overlaps the F segment"},
      {R"({"pcd": {"pci_express_base": "0xF0000000"}})", "$.onboard_lan.bar0: the LAN register window [0xFE000000, 0xFE020000) overlaps the PCI Express"},
      {R"({"onboard_lan": {"bar0": "0xFFFFFFF4", "bar1": "0xFFFFFFFF"}})", "$.onboard_lan.bar0: the LAN register window runs past the top"},
      {R"([1, 2])", "$: expected an object"},
      {R"({"name": )", "$: not valid JSON"},
      {R"({"setup": {"size": 1e999}})", "$: not valid JSON"},  // a number no field can hold
  };
  for (const auto &C : Cases) {
    try {
      (void)ParseBoardFile(C.Text);
      ADD_FAILURE() << "accepted: " << C.Text;
    } catch (const BoardFileError &E) {
      EXPECT_THAT(E.what(), StartsWith(C.Path)) << C.Text;
    }
  }
}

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
