// The text report as a porter reads it, drawn from the JSON document alone: levels and attributes
// by name, sections that do not apply saying so, a refused write explained, the trace numbering
// events as the report does, and the mailbox decoded from its port bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/mailbox_report.h"
#include "sim/report.h"

namespace report {
namespace {

using nlohmann::json;

std::string TextOf(const sim::BoardDescription &B, bool WithTrace = false) {
  sim::Simulator S(B);
  S.Boot();
  return sim::RenderTextReport(sim::BuildReport(S, WithTrace));
}

bool Has(const std::string &Text, const std::string &Part) { return Text.find(Part) != std::string::npos; }

TEST(TextReport, NamesTaskPriorityLevelsAndDecodesVariableAttributes) {
  std::string T = TextOf(sim::ReferenceBoard());
  EXPECT_TRUE(Has(T, "event 0: ReportSlotInventory at TPL_CALLBACK, on installation of PciEnumerationComplete")) << T;
  EXPECT_TRUE(Has(T, "EmptyNotify at TPL_NOTIFY")) << T;
  EXPECT_TRUE(Has(T, "\"Setup\" SetupVariable attributes 0x7 (NON_VOLATILE|BOOTSERVICE_ACCESS|RUNTIME_ACCESS)")) << T;
  EXPECT_FALSE(Has(T, "at TPL 8")) << T;
}

// The same renderer reads any document of the shape; one made by hand shows what it draws on.
TEST(TextReport, IsDrawnFromTheDocumentAlone) {
  json R = {{"verdict", {{"entry", "EFI_SUCCESS"}, {"unloaded", false}, {"violations", 0},
                         {"violations_caused_by_faults", 0}, {"faults", json::array()}}},
            {"variables_written", {{{"name", "X"}, {"guid_name", "G"}, {"guid", "0"}, {"attributes", "0x41"},
                                    {"size", 1}, {"data", "01"}, {"status", "EFI_SUCCESS"}}}},
            {"events", {{{"index", 0}, {"function", "F"}, {"tpl", 31}, {"runs", 0}, {"closed", false}}}},
            {"areas", json::object()}};
  std::string T = sim::RenderTextReport(R);
  EXPECT_TRUE(Has(T, "attributes 0x41 (NON_VOLATILE|APPEND_WRITE)")) << T;
  EXPECT_TRUE(Has(T, "event 0: F at TPL_HIGH_LEVEL")) << T;
  // The board's parts it has no record of are said to be absent, not shown as empty.
  EXPECT_TRUE(Has(T, "Legacy BIOS: the board has no legacy services")) << T;
  EXPECT_TRUE(Has(T, "Onboard LAN controller: absent")) << T;
  EXPECT_TRUE(Has(T, "Token store: not part of the board")) << T;
}

// Without a CD-ROM the driver writes nothing into the "ODD$" record: its bytes are the image's,
// and decoding them would describe a drive nobody found.
TEST(TextReport, LeavesAnUntouchedOpticalDriveDescriptorUndecoded) {
  sim::BoardDescription B = sim::ReferenceBoard();
  auto &Bbs = B.Legacy.Bbs;
  Bbs.erase(std::remove_if(Bbs.begin(), Bbs.end(), [](const sim::BbsEntryDescription &E) { return E.DeviceType == 3; }),
            Bbs.end());
  sim::Simulator S(B);
  S.Boot();
  json R = sim::BuildReport(S, false);
  const json &D = R["areas"]["legacy"]["optical_drive_descriptor"];
  EXPECT_EQ(D["changed"], false) << D;
  EXPECT_FALSE(D.contains("controller")) << D;
  EXPECT_FALSE(D.contains("pci_location")) << D;
  std::string T = sim::RenderTextReport(R);
  EXPECT_TRUE(Has(T, "left as the image holds it (the driver wrote nothing")) << T;
  EXPECT_FALSE(Has(T, "controller unknown")) << T;
  EXPECT_FALSE(Has(T, "PCI location")) << T;
}

// The reference board's CD-ROM is the secondary channel's master: the driver writes that channel's
// bases, so the primary channel's bytes are the image's and are not shown as the drive's.
TEST(TextReport, DecodesOnlyTheBasesOfTheDrivesChannel) {
  sim::Simulator S(sim::ReferenceBoard());
  S.Boot();
  json R = sim::BuildReport(S, false);
  const json &D = R["areas"]["legacy"]["optical_drive_descriptor"];
  EXPECT_EQ(D["channel_select"], 1) << D;
  EXPECT_EQ(D["secondary_command_base"], "0x170") << D;
  EXPECT_FALSE(D.contains("primary_command_base")) << D;
  EXPECT_FALSE(D.contains("primary_control_base")) << D;
  EXPECT_TRUE(Has(sim::RenderTextReport(R), "controller IDE at PCI 00:1F.1, secondary channel, master drive; "
                                            "command base 0x170, control base 0x374"));
}

TEST(TextReport, ExplainsTheOvmfProfilesRefusalOfLastSsdState) {
  sim::BoardDescription B = sim::ReferenceBoard();
  B.Firmware.Name = "ovmf";
  B.Firmware.GlobalVariableNamespaceRule = true;
  std::string T = TextOf(B);
  EXPECT_TRUE(Has(T, "\"LastSsdState\" EfiGlobalVariable"));
  EXPECT_TRUE(Has(T, "-> EFI_INVALID_PARAMETER (this firmware profile stores under EFI_GLOBAL_VARIABLE only the "
                     "names UEFI defines"))
      << T;
  // The board's own firmware stores it, and nothing is explained.
  EXPECT_FALSE(Has(TextOf(sim::ReferenceBoard()), "this firmware profile stores"));
}

TEST(TextReport, TheTraceNumbersEventsAsTheReportAndDecodesTheMailbox) {
  sim::Simulator S(sim::ReferenceBoard());
  S.Boot();
  json R = sim::BuildReport(S, true);
  std::vector<std::string> Notifies, Mailbox;
  for (const auto &L : R["trace"]) {
    std::string Line = L.get<std::string>();
    if (Line.rfind("notify ", 0) == 0) Notifies.push_back(Line);
    if (Has(Line, "[mailbox")) Mailbox.push_back(Line);
  }
  ASSERT_EQ(Notifies.size(), R["notifications"].size());
  for (size_t I = 0; I < Notifies.size(); ++I) {
    const json &N = R["notifications"][I];
    EXPECT_EQ(Notifies[I], "notify event " + std::to_string(N["event"].get<int>()) + ": " +
                               N["function"].get<std::string>() + " at " + sim::TplName(N["tpl"].get<unsigned>()));
  }
  // The first report: register 18 selected and written, then the submission and its status read.
  ASSERT_GE(Mailbox.size(), 12u);
  EXPECT_TRUE(Has(Mailbox[0], "[mailbox selects register 18]")) << Mailbox[0];
  EXPECT_TRUE(Has(Mailbox[1], "[mailbox register 18 <- 0x4]")) << Mailbox[1];
  EXPECT_TRUE(Has(Mailbox[9], "[mailbox register 0 <- 0x57 (submit)]")) << Mailbox[9];
  EXPECT_TRUE(Has(Mailbox[11], "[mailbox register 0 -> 0x0 (idle)]")) << Mailbox[11];
}

struct Decoded {
  std::vector<MailboxReport> Reports;
};

Decoded Decode(const std::vector<UINT8> &Index, const std::vector<UINT8> &Data, UINTN *Unsubmitted) {
  Decoded D;
  MailboxDecode R = DecodeMailbox(
      Index.data(), Index.size(), Data.data(), Data.size(),
      [](VOID *C, const MailboxReport &M) { static_cast<Decoded *>(C)->Reports.push_back(M); }, &D);
  EXPECT_EQ(R.Reports, D.Reports.size());
  *Unsubmitted = R.UnsubmittedWrites;
  return D;
}

// The port bytes as the two port loggers see them: the index port's register numbers, the data
// port's written values; a status read writes nothing to the data port.
TEST(MailboxDecode, ReadsReportsStatusReadsAndUnsubmittedWritesFromThePortBytes) {
  struct Case {
    const char *Name;
    std::vector<UINT8> Index, Data;
    std::vector<std::vector<INT16>> Reports;  // kind, 19, 20, 21, status reads
    UINTN Unsubmitted;
  } Cases[] = {
      {"no traffic", {}, {}, {}, 0},
      {"a storage report and the summary",
       {18, 19, 20, 21, 0, 0, 18, 19, 0, 0},
       {4, 0, 1, 0, 0x57, 0, 1, 0x57},
       {{4, 0, 1, 0, 1}, {0, 1, -1, -1, 1}},
       0},
      // A controller that stays busy: ten status reads, then the next report regardless.
      {"a busy controller",
       {18, 19, 20, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 19, 0, 0},
       {6, 7, 0, 0, 0x57, 0, 2, 0x57},
       {{6, 7, 0, 0, 10}, {0, 2, -1, -1, 1}},
       0},
      {"writes never submitted", {18, 19, 0, 0, 18, 19}, {0, 1, 0x57, 4, 0}, {{0, 1, -1, -1, 1}}, 2},
      {"an index byte with no data left", {18, 19, 20}, {4, 0}, {}, 2},
  };
  for (const Case &C : Cases) {
    UINTN Unsubmitted = 0;
    Decoded D = Decode(C.Index, C.Data, &Unsubmitted);
    EXPECT_EQ(Unsubmitted, C.Unsubmitted) << C.Name;
    ASSERT_EQ(D.Reports.size(), C.Reports.size()) << C.Name;
    for (size_t I = 0; I < C.Reports.size(); ++I) {
      const MailboxReport &R = D.Reports[I];
      std::vector<INT16> Got = {R.Kind, R.Parameters[0], R.Parameters[1], R.Parameters[2],
                                static_cast<INT16>(R.StatusReads)};
      EXPECT_EQ(Got, C.Reports[I]) << C.Name << ", report " << I;
    }
  }
}

}  // namespace
}  // namespace report
