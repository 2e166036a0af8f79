// The board's plan file: a board's plan reads back record for record and byte for byte, and a
// file that is cut short, names bytes outside itself, holds a flag, a name, a value or a count its
// field cannot take, or a text without its end is refused before anything points into it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "models/plan_file.h"
#include "sim/board/board_plan.h"

namespace sim {
namespace {

// The reference board with what it leaves empty given too: a fault, a second device path (named
// by a BBS entry), a short FADT and an unreadable token.
BoardDescription FullBoard() {
  BoardDescription B = ReferenceBoard();
  B.Faults.push_back({"GetTokenValue", 2, EFI_DEVICE_ERROR});
  B.Legacy.DevicePaths["disk"] = {0x7F, 0xFF, 0x04, 0x00};
  B.Legacy.Bbs[0].DevicePath = "disk";
  B.AcpiSetup.Acpi.FadtLength = 116;
  B.AcpiSetup.Tokens = TokenStoreOf({{0x2482, {0x00}}, {0x661, {0x02}}}, {0x661});
  return B;
}

struct FileOf {
  BoardDescription Board = FullBoard();
  std::unique_ptr<HeldBoardPlan> Held = MakeBoardPlan(Board);
  std::vector<uint8_t> File = PlanFileOf(Held->Plan);
};

bool InFile(const FileOf &F, const void *P) {
  return P >= static_cast<const void *>(F.File.data()) && P < static_cast<const void *>(F.File.data() + F.File.size());
}

TEST(PlanFile, TheBoardReadsBackAsItsPlan) {
  FileOf F;
  const models::BoardPlan &Want = F.Held->Plan;
  models::BoardPlan Got{};
  const char *Error = nullptr;
  ASSERT_TRUE(models::ReadPlanFile(F.File.data(), F.File.size(), &Got, &Error)) << Error;
  // Setup, the script and the faults.
  ASSERT_TRUE(Got.HasSetup);
  ASSERT_EQ(Got.SetupSize, 1009u);
  EXPECT_EQ(std::memcmp(Got.Setup, Want.Setup, Want.SetupSize), 0);
  ASSERT_EQ(Got.StepCount, Want.StepCount);
  for (UINTN I = 0; I < Got.StepCount; ++I) {
    EXPECT_STREQ(Got.Steps[I].Name, Want.Steps[I].Name);
    EXPECT_EQ(Got.Steps[I].Count, Want.Steps[I].Count);
    EXPECT_EQ(Got.Steps[I].Tpl, Want.Steps[I].Tpl);
  }
  ASSERT_EQ(Got.FaultCount, 1u);
  EXPECT_STREQ(Got.Faults[0].Member, "GetTokenValue");
  EXPECT_EQ(Got.Faults[0].Call, 2u);
  EXPECT_EQ(Got.Faults[0].Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Got.Lan.HasCommand, Want.Lan.HasCommand);
  EXPECT_EQ(Got.Lan.Command, Want.Lan.Command);
  // The legacy side: the image, the BBS table and both paths, the first entry naming "disk".
  EXPECT_EQ(std::memcmp(Got.Legacy.Image, Want.Legacy.Image, models::FSegmentSize), 0);
  EXPECT_EQ(Got.Legacy.Present, Want.Legacy.Present);
  EXPECT_EQ(Got.Legacy.Compact, Want.Legacy.Compact);
  EXPECT_EQ(Got.Bios.Present, Want.Bios.Present);
  ASSERT_EQ(Got.Bios.BbsCount, Want.Bios.BbsCount);
  EXPECT_EQ(std::memcmp(Got.Bios.Bbs, Want.Bios.Bbs, Want.Bios.BbsCount * sizeof(models::BbsEntryPlan)), 0);
  ASSERT_EQ(Got.Bios.PathCount, 2u);
  EXPECT_STREQ(Got.Bios.Paths[0].Name, "cdrom");
  EXPECT_STREQ(Got.Bios.Paths[1].Name, "disk");
  EXPECT_EQ(Got.Bios.Bbs[0].Path, 1);
  for (UINTN I = 0; I < 2; ++I) {
    ASSERT_EQ(Got.Bios.Paths[I].Size, Want.Bios.Paths[I].Size);
    EXPECT_EQ(std::memcmp(Got.Bios.Paths[I].Bytes, Want.Bios.Paths[I].Bytes, Want.Bios.Paths[I].Size), 0);
    EXPECT_TRUE(InFile(F, Got.Bios.Paths[I].Name));
    EXPECT_TRUE(InFile(F, Got.Bios.Paths[I].Bytes));
  }
  // ACPI, tokens and platform services.
  ASSERT_EQ(Got.Acpi.DsdtSize, Want.Acpi.DsdtSize);
  EXPECT_EQ(std::memcmp(Got.Acpi.Dsdt, Want.Acpi.Dsdt, Want.Acpi.DsdtSize), 0);
  ASSERT_EQ(Got.Acpi.TableCount, 5u);
  EXPECT_EQ(std::memcmp(Got.Acpi.Signatures, Want.Acpi.Signatures, sizeof Want.Acpi.Signatures), 0);
  EXPECT_TRUE(Got.Acpi.HasFadtLength);
  EXPECT_EQ(Got.Acpi.FadtLength, 116u);
  EXPECT_FALSE(Got.Acpi.HasFadtDsdt);
  ASSERT_EQ(Got.Tokens.Count, 2u);
  for (UINTN I = 0; I < 2; ++I) {
    EXPECT_EQ(Got.Tokens.Tokens[I].Token, Want.Tokens.Tokens[I].Token);
    EXPECT_EQ(Got.Tokens.Tokens[I].Readable, Want.Tokens.Tokens[I].Readable);
    EXPECT_EQ(Got.Tokens.Tokens[I].Size, Want.Tokens.Tokens[I].Size);
    EXPECT_EQ(Got.Tokens.Tokens[I].Value[0], Want.Tokens.Tokens[I].Value[0]);
  }
  EXPECT_EQ(Got.Services.Present, Want.Services.Present);
  EXPECT_EQ(Got.Services.InvokeServiceStatus, Want.Services.InvokeServiceStatus);
  // The device models.
  ASSERT_EQ(Got.Slots.Count, Want.Slots.Count);
  EXPECT_EQ(std::memcmp(Got.Slots.Records, Want.Slots.Records, Want.Slots.Count * sizeof(SlotRecord)), 0);
  EXPECT_EQ(Got.Slots.Terminated, Want.Slots.Terminated);
  ASSERT_EQ(Got.Readiness.Count, 2u);
  for (UINTN I = 0; I < 2; ++I) {
    EXPECT_EQ(Got.Readiness.Targets[I].OnPciFunction, Want.Readiness.Targets[I].OnPciFunction);
    EXPECT_EQ(Got.Readiness.Targets[I].At.Function, Want.Readiness.Targets[I].At.Function);
  }
  EXPECT_EQ(Got.Peer.Present, Want.Peer.Present);
  EXPECT_EQ(Got.Peer.Status, Want.Peer.Status);
  EXPECT_EQ(Got.Link.Link, Want.Link.Link);
  EXPECT_EQ(Got.Link.Query, Want.Link.Query);
  EXPECT_EQ(Got.Link.Handle.Device, 0x1Fu);
  EXPECT_EQ(Got.Link.FailStatus, Want.Link.FailStatus);
  ASSERT_EQ(Got.Group.Count, 1u);
  EXPECT_EQ(Got.Group.Tpls[0], TPL_CALLBACK);
  ASSERT_EQ(Got.Records.Count, 3u);
  for (UINTN I = 0; I < 3; ++I) {
    EXPECT_EQ(Got.Records.Records[I].At.Bus, Want.Records.Records[I].At.Bus);
    EXPECT_EQ(Got.Records.Records[I].Flag, Want.Records.Records[I].Flag);
    EXPECT_EQ(Got.Records.Records[I].PciIo, Want.Records.Records[I].PciIo);
  }
  // Every pointer leads into the file.
  for (const void *P : {static_cast<const void *>(Got.Legacy.Image), static_cast<const void *>(Got.Acpi.Dsdt),
                        static_cast<const void *>(Got.Bios.Bbs), static_cast<const void *>(Got.Setup),
                        static_cast<const void *>(Got.Steps), static_cast<const void *>(Got.Faults),
                        static_cast<const void *>(Got.Slots.Records)}) {
    EXPECT_TRUE(InFile(F, P));
  }
}

// Every flag of the plan, where it lies in the records: a byte of 2 in any of them is refused
// before the plan is used. Written out here by hand, apart from the plan's field tables, so that
// a flag the tables leave out shows as a file the reader takes.
TEST(PlanFile, RefusesEveryFlagThatIsNeitherZeroNorOne) {
  using namespace models;
  constexpr size_t Header = 24;
  const size_t Token0 = offsetof(BoardPlan, Tokens) + offsetof(TokenStorePlan, Tokens);
  const size_t Target0 = offsetof(BoardPlan, Readiness) + offsetof(ControllerReadinessPlan, Targets);
  const size_t Record0 = offsetof(BoardPlan, Records) + offsetof(DeviceRecordsPlan, Records);
  const struct {
    const char *Flag;
    size_t Offset;
  } Flags[] = {
      {"HasSetup", offsetof(BoardPlan, HasSetup)},
      {"Lan.HasCommand", offsetof(BoardPlan, Lan) + offsetof(OnboardLanPlan, HasCommand)},
      {"Legacy.Present", offsetof(BoardPlan, Legacy) + offsetof(LegacyServicesPlan, Present)},
      {"Legacy.Compact", offsetof(BoardPlan, Legacy) + offsetof(LegacyServicesPlan, Compact)},
      {"Bios.Present", offsetof(BoardPlan, Bios) + offsetof(LegacyBiosPlan, Present)},
      {"Acpi.Support", offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, Support)},
      {"Acpi.HasFadtDsdt", offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, HasFadtDsdt)},
      {"Acpi.HasFadtLength", offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, HasFadtLength)},
      {"Tokens.Present", offsetof(BoardPlan, Tokens) + offsetof(TokenStorePlan, Present)},
      {"Tokens.Tokens[1].Readable", Token0 + sizeof(TokenPlan) + offsetof(TokenPlan, Readable)},
      {"Services.Present", offsetof(BoardPlan, Services) + offsetof(PlatformServicesPlan, Present)},
      {"Slots.Present", offsetof(BoardPlan, Slots) + offsetof(SlotTablePlan, Present)},
      {"Slots.NullInterface", offsetof(BoardPlan, Slots) + offsetof(SlotTablePlan, NullInterface)},
      {"Slots.NullTable", offsetof(BoardPlan, Slots) + offsetof(SlotTablePlan, NullTable)},
      {"Slots.Terminated", offsetof(BoardPlan, Slots) + offsetof(SlotTablePlan, Terminated)},
      {"Readiness.Targets[1].OnPciFunction", Target0 + sizeof(ReadyTargetPlan) + offsetof(ReadyTargetPlan, OnPciFunction)},
      {"Readiness.FromNotification", offsetof(BoardPlan, Readiness) + offsetof(ControllerReadinessPlan, FromNotification)},
      {"Peer.Present", offsetof(BoardPlan, Peer) + offsetof(RendezvousPeerPlan, Present)},
      {"Link.Link", offsetof(BoardPlan, Link) + offsetof(LegacyPlatformLinkPlan, Link)},
      {"Records.Records[2].PciIo", Record0 + 2 * sizeof(DeviceRecordPlan) + offsetof(DeviceRecordPlan, PciIo)},
      {"Records.Records[0].NullInterface", Record0 + offsetof(DeviceRecordPlan, NullInterface)},
      {"Records.FromNotification", offsetof(BoardPlan, Records) + offsetof(DeviceRecordsPlan, FromNotification)},
  };
  for (const auto &C : Flags) {
    FileOf F;
    F.File[Header + C.Offset] = 2;
    models::BoardPlan Got{};
    const char *Error = nullptr;
    EXPECT_FALSE(models::ReadPlanFile(F.File.data(), F.File.size(), &Got, &Error)) << C.Flag;
    EXPECT_STREQ(Error, "a flag that is neither 0 nor 1") << C.Flag;
  }
}

TEST(PlanFile, RefusesAFileItCannotTake) {
  // Offsets into the file: its header is 24 bytes, then the plan's records.
  constexpr size_t Header = 24;
  struct Case {
    const char *What;
    std::function<void(std::vector<uint8_t> &)> Spoil;
    const char *Error;
  };
  auto Field = [](std::vector<uint8_t> &File, size_t Offset, uint64_t Value) {
    std::memcpy(File.data() + Header + Offset, &Value, sizeof Value);
  };
  const Case Cases[] = {
      {"an empty file", [](auto &F) { F.clear(); }, "shorter than a plan"},
      {"another magic", [](auto &F) { F[0] = 'X'; }, "not a board plan"},
      {"another version", [](auto &F) { F[8] = 9; }, "a plan of another version"},
      {"cut short", [](auto &F) { F.resize(F.size() - 8); }, "the plan's length does not match the file"},
      {"a DSDT past the end",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Acpi) + offsetof(models::AcpiPlan, DsdtSize), 1u << 30); },
       "a part of the plan lies outside the file"},
      {"an image offset past the end",
       [&](auto &F) {
         Field(F, offsetof(models::BoardPlan, Legacy) + offsetof(models::LegacyServicesPlan, Image), F.size());
       },
       "a part of the plan lies outside the file"},
      {"a flag that is neither 0 nor 1",
       [&](auto &F) { F[Header + offsetof(models::BoardPlan, Tokens) + offsetof(models::TokenStorePlan, Present)] = 82; },
       "a flag that is neither 0 nor 1"},
      {"a handle query the link does not know",
       [&](auto &F) {
         F[Header + offsetof(models::BoardPlan, Link) + offsetof(models::LegacyPlatformLinkPlan, Query)] = 4;
       },
       "a value that names none of its field's values"},
      {"too many tokens",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Tokens) + offsetof(models::TokenStorePlan, Count), 17); },
       "a count beyond its capacity"},
      {"a BBS entry naming a path the board lacks",
       [&](auto &F) {
         models::BoardPlan P;
         std::memcpy(&P, F.data() + Header, sizeof P);
         size_t Bbs = reinterpret_cast<uint64_t>(P.Bios.Bbs) - 1 + Header + sizeof P;
         int64_t Path = 2;  // the board has two paths
         std::memcpy(F.data() + Bbs + offsetof(models::BbsEntryPlan, Path), &Path, sizeof Path);
       },
       "an index beyond its list"},
      {"a BBS entry naming a path below -1",
       [&](auto &F) {
         models::BoardPlan P;
         std::memcpy(&P, F.data() + Header, sizeof P);
         size_t Bbs = reinterpret_cast<uint64_t>(P.Bios.Bbs) - 1 + Header + sizeof P;
         int64_t Path = -2;
         std::memcpy(F.data() + Bbs + offsetof(models::BbsEntryPlan, Path), &Path, sizeof Path);
       },
       "an index beyond its list"},
      {"a FADT length shorter than a table's header",
       [&](auto &F) {
         uint32_t Length = 35;
         std::memcpy(F.data() + Header + offsetof(models::BoardPlan, Acpi) + offsetof(models::AcpiPlan, FadtLength),
                     &Length, sizeof Length);
       },
       "a value outside its field's range"},
      {"a token of 65 bytes",
       [&](auto &F) {
         F[Header + offsetof(models::BoardPlan, Tokens) + offsetof(models::TokenStorePlan, Tokens) +
           offsetof(models::TokenPlan, Size)] = 65;
       },
       "a value outside its field's range"},
      {"a token of no bytes",
       [&](auto &F) {
         F[Header + offsetof(models::BoardPlan, Tokens) + offsetof(models::TokenStorePlan, Tokens) +
           offsetof(models::TokenPlan, Size)] = 0;
       },
       "a value outside its field's range"},
      {"too many device records",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Records) + offsetof(models::DeviceRecordsPlan, Count), 17); },
       "a count beyond its capacity"},
      {"too many group members",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Group) + offsetof(models::StorageReadyGroupPlan, Count), 9); },
       "a count beyond its capacity"},
      {"too many BBS entries",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Bios) + offsetof(models::LegacyBiosPlan, BbsCount), 0x10000); },
       "a count beyond its capacity"},
      {"a group member at the application level",
       [&](auto &F) {
         Field(F, offsetof(models::BoardPlan, Group) + offsetof(models::StorageReadyGroupPlan, Tpls), TPL_APPLICATION);
       },
       "a value outside its field's range"},
      {"a step's name without its end",
       [&](auto &F) {
         models::BoardPlan P;
         std::memcpy(&P, F.data() + Header, sizeof P);
         size_t Steps = reinterpret_cast<uint64_t>(P.Steps) - 1 + Header + sizeof P;
         std::memset(F.data() + Steps + offsetof(models::ScriptStepPlan, Name), 'x', models::StepNameCapacity);
       },
       "a text that does not end within its field"},
      {"a path's name past the end",
       [&](auto &F) {
         models::BoardPlan P;
         std::memcpy(&P, F.data() + Header, sizeof P);
         size_t Paths = reinterpret_cast<uint64_t>(P.Bios.Paths) - 1 + Header + sizeof P;
         Field(F, Paths - Header + offsetof(models::DevicePathPlan, Name), F.size());
       },
       "a part of the plan lies outside the file"},
  };
  for (const Case &C : Cases) {
    FileOf F;
    C.Spoil(F.File);
    models::BoardPlan Got{};
    const char *Error = nullptr;
    EXPECT_FALSE(models::ReadPlanFile(F.File.data(), F.File.size(), &Got, &Error)) << C.What;
    EXPECT_STREQ(Error, C.Error) << C.What;
  }
}

}  // namespace
}  // namespace sim
