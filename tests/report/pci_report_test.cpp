// PCI functions in the report: BARs decoded, and the slot table as record -> bridge -> device ->
// mailbox report, in the JSON report and in the text report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/pci_report.h"
#include "sim/report.h"
#include "tests/support/boot_helpers.h"

namespace report {
namespace {

using nlohmann::json;

// Checks how PCI functions are reported, first by decoding raw BAR registers and then through
// whole simulated boots. Bars sends register values through WriteBars into a string and parses it
// back, so expectations are compared as JSON values and not as text. The slot and LAN tests change
// a board, boot it, build the JSON report and render the text report from the same simulator and
// JSON, so both forms are held to one boot.
json Bars(std::vector<UINT32> Registers) {
  std::string Text;
  // The sink is a plain function with a context pointer, so the lambda captures nothing and finds
  // the string through Context. Text has to outlive J.
  JsonWriter J({[](VOID *Context, const char *Bytes, UINTN Length) {
                  static_cast<std::string *>(Context)->append(Bytes, Length);
                },
                &Text});
  // WriteBars writes a named member, which is valid JSON only inside an object.
  J.BeginObject();
  WriteBars(J, "bars", Registers.data(), Registers.size());
  J.EndObject();
  return json::parse(Text)["bars"];
}

// Covers memory BARs only; the expected I/O entry is spelled out in its case because it has no
// width and no prefetchable field.
json Memory(unsigned Bar, const char *Width, bool Prefetchable, const char *Address) {
  return {{"bar", Bar}, {"space", "memory"}, {"width", Width}, {"prefetchable", Prefetchable}, {"address", Address}};
}

TEST(ReportBars, FlagsAreNamedAndA64BitBarIsOneAddress) {
  struct Case {
    const char *What;
    // The low bits of a register are flags. In 0xFE00000C bit 0 is clear for memory, bits 1 and 2
    // say 64-bit and bit 3 says prefetchable; the next register, 0x40, is the high half, giving
    // 0x40FE000000. In 0xE001 bit 0 is set, so it is I/O at 0xE000, and it keeps number 2 because
    // the high half used up number 1.
    std::vector<UINT32> Registers;
    json Expected;
  } const Cases[] = {
      {"32-bit memory", {0xFE000000}, json::array({Memory(0, "32-bit", false, "0xFE000000")})},
      {"64-bit prefetchable memory joined with its high half", {0xFE00000C, 0x40, 0xE001},
       json::array({Memory(0, "64-bit", true, "0x40FE000000"),
                    {{"bar", 2}, {"space", "io"}, {"address", "0xE000"}}})},
      {"a register holding 0 left out, the others keep their numbers", {0, 0xC1A00000},
       json::array({Memory(1, "32-bit", false, "0xC1A00000")})},
      {"a 64-bit BAR in the last register has no high half", {0, 0, 0, 0, 0, 0xFE000004},
       json::array({Memory(5, "64-bit", false, "0xFE000000")})},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Bars(C.Registers), C.Expected) << C.What;
  }
}

// The lines of Text that start with Prefix (after the indentation).
std::vector<std::string> LinesStartingWith(const std::string &Text, const std::string &Prefix) {
  std::vector<std::string> Out;
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    std::string Line = Text.substr(At, End == std::string::npos ? std::string::npos : End - At);
    size_t First = Line.find_first_not_of(' ');
    // A blank line gives npos, and compare would throw on that position, so the test for it comes
    // first.
    if (First != std::string::npos && Line.compare(First, Prefix.size(), Prefix) == 0) Out.push_back(Line.substr(First));
    // The last line may lack a newline; moving At to the end of the text then stops the loop.
    At = End == std::string::npos ? Text.size() : End + 1;
  }
  return Out;
}

TEST(BoardsimSlotReport, EachRecordNamesItsBridgeTheDeviceBehindItAndTheReportSentForIt) {
  sim::BoardDescription B = sim::ReferenceBoard();
  sim::SlotRecordDescription NoBridge;
  NoBridge.EntryTag = 5;
  NoBridge.BridgeBus = NoBridge.BridgeDevice = NoBridge.BridgeFunction = 0xFF;
  NoBridge.SlotNumber = 3;
  B.Devices.Slots.Records.push_back(NoBridge);
  sim::Simulator S(B);
  S.Boot();
  json R = sim::BuildReport(S, false);
  const json &Slots = R["areas"]["devices"]["slots"];
  ASSERT_EQ(Slots.size(), 5u);
  EXPECT_EQ(Slots[0], json({{"record", 0},
                            {"entry_tag", "0x1"},
                            {"slot_number", 0},
                            {"bridge", "00:1C.0"},
                            {"bridge_present", true},
                            {"secondary_bus", "0x1"},
                            {"device", "01:00.0"},
                            {"device_present", true},
                            {"device_vendor_id", "0x8086"},
                            {"device_class_code", "0x010802"},
                            {"mailbox_reports", {0}}}));
  EXPECT_EQ(Slots[4]["bridge"], "FF:FF.FF");
  EXPECT_EQ(Slots[4]["bridge_present"], false);
  EXPECT_EQ(R["areas"]["devices"]["mailbox_reports_for_the_whole_table"], json({3}));
  // The reports the indices name, decoded from the port bytes.
  const json &Reports = R["areas"]["devices"]["mailbox"]["reports"];
  ASSERT_EQ(Reports.size(), 4u);
  EXPECT_EQ(Reports[0], json({{"kind", 4}, {"parameters", {0, 1, 0}}, {"text", "storage #0, group 1"}, {"status_reads", 1}}));
  EXPECT_EQ(Reports[3], json({{"kind", 0}, {"parameters", {1, nullptr, nullptr}}, {"text", "video summary: 1"},
                              {"status_reads", 1}}));

  EXPECT_EQ(LinesStartingWith(sim::RenderTextReport(R), "record "),
            std::vector<std::string>({
                "record 0 (tag 0x1, slot 0): bridge 00:1C.0 -> 01:00.0 vendor 0x8086 class 0x010802 -> "
                "storage #0, group 1",
                "record 1 (tag 0x2, slot 4): bridge 00:1C.2 -> 03:00.0 vendor 0x8086 class 0x018000 -> "
                "storage #1, group 4",
                "record 2 (tag 0x3, slot 7): bridge 00:1C.3 -> 04:00.0 vendor 0x8086 class 0x010700 -> "
                "other storage, group 7",
                "record 3 (tag 0x4, slot 2): bridge 00:1C.4 -> 05:00.0 vendor 0x8086 class 0x030000 -> no report of its own",
                "record 4 (tag 0x5, slot 3): bridge FF:FF.FF (no function there) -> no report of its own",
            }));
  EXPECT_EQ(LinesStartingWith(sim::RenderTextReport(R), "for the whole table"),
            std::vector<std::string>({"for the whole table: video summary: 1"}));
}

TEST(BoardsimLanReport, TheControllersBarsAreDecodedInBothReports) {
  sim::BoardDescription B = sim::EntryOnlyBoard();
  B.AcpiSetup.OnboardLan.Bar0 = 0xFE00000C;
  B.AcpiSetup.OnboardLan.Bar1 = 0x40;
  sim::Simulator S(B);
  S.Boot();
  json R = sim::BuildReport(S, false);
  EXPECT_EQ(R["areas"]["onboard_lan"]["bars"], json::array({Memory(0, "64-bit", true, "0x40FE000000")}));
  EXPECT_NE(sim::RenderTextReport(R).find("vendor 0x8086, class 0x020000, BAR0 memory 64-bit prefetchable "
                                          "at 0x40FE000000, station address"),
            std::string::npos);
}

}  // namespace
}  // namespace report
