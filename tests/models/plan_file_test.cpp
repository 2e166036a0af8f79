// The board's plan file: the reference board's plan reads back record for record and byte for byte,
// and a file that is cut short, names bytes outside itself or holds a count beyond a record's
// capacity is refused before anything points into it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "models/plan_file.h"
#include "sim/board/board_plan.h"

namespace sim {
namespace {

struct FileOf {
  BoardDescription Board = ReferenceBoard();
  std::unique_ptr<HeldBoardPlan> Held = MakeBoardPlan(Board);
  std::vector<uint8_t> File = PlanFileOf(Held->Plan);
};

// The reference board with two fault rules, so that the fault list has records to carry.
BoardDescription BoardWithFaults() {
  BoardDescription B = ReferenceBoard();
  B.Faults = {{"SetVariable", 2, EFI_DEVICE_ERROR}, {"GetTokenValue", 0, EFI_NOT_FOUND}};
  return B;
}

bool SameAddress(const models::PciAddress &A, const models::PciAddress &B) {
  return A.Bus == B.Bus && A.Device == B.Device && A.Function == B.Function;
}

TEST(PlanFile, TheReferenceBoardReadsBackAsItsPlan) {
  BoardDescription Board = BoardWithFaults();
  std::unique_ptr<HeldBoardPlan> Held = MakeBoardPlan(Board);
  std::vector<uint8_t> File = PlanFileOf(Held->Plan);
  const models::BoardPlan &Want = Held->Plan;
  // Each part compared below holds something on this board, so no comparison is of two empties.
  ASSERT_TRUE(Want.HasSetup);
  ASSERT_EQ(Want.FaultCount, 2u);
  ASSERT_GT(Want.Readiness.Count, 0u);
  ASSERT_GT(Want.Group.Count, 0u);
  ASSERT_GT(Want.Tokens.Count, 0u);
  ASSERT_GT(Want.Records.Count, 0u);

  models::BoardPlan Got{};
  const char *Error = nullptr;
  ASSERT_TRUE(models::ReadPlanFile(File.data(), File.size(), &Got, &Error)) << Error;
  EXPECT_EQ(std::memcmp(Got.Legacy.Image, Want.Legacy.Image, models::FSegmentSize), 0);
  ASSERT_EQ(Got.Acpi.DsdtSize, Want.Acpi.DsdtSize);
  EXPECT_EQ(std::memcmp(Got.Acpi.Dsdt, Want.Acpi.Dsdt, Want.Acpi.DsdtSize), 0);
  ASSERT_EQ(Got.Bios.BbsCount, Want.Bios.BbsCount);
  EXPECT_EQ(std::memcmp(Got.Bios.Bbs, Want.Bios.Bbs, Want.Bios.BbsCount * sizeof(models::BbsEntryPlan)), 0);
  ASSERT_EQ(Got.Bios.PathCount, 1u);
  EXPECT_STREQ(Got.Bios.Paths[0].Name, "cdrom");
  ASSERT_EQ(Got.Bios.Paths[0].Size, Want.Bios.Paths[0].Size);
  EXPECT_EQ(std::memcmp(Got.Bios.Paths[0].Bytes, Want.Bios.Paths[0].Bytes, Want.Bios.Paths[0].Size), 0);
  ASSERT_EQ(Got.Slots.Count, Want.Slots.Count);
  EXPECT_EQ(std::memcmp(Got.Slots.Records, Want.Slots.Records, Want.Slots.Count * sizeof(SlotRecord)), 0);

  // The stored "Setup" record.
  EXPECT_EQ(Got.HasSetup, Want.HasSetup);
  ASSERT_EQ(Got.SetupSize, Want.SetupSize);
  EXPECT_EQ(std::memcmp(Got.Setup, Want.Setup, Want.SetupSize), 0);
  // The script, step by step.
  ASSERT_EQ(Got.StepCount, Want.StepCount);
  for (UINTN I = 0; I < Got.StepCount; ++I) {
    SCOPED_TRACE(Want.Steps[I].Name);
    EXPECT_STREQ(Got.Steps[I].Name, Want.Steps[I].Name);
    EXPECT_EQ(Got.Steps[I].Count, Want.Steps[I].Count);
    EXPECT_EQ(Got.Steps[I].Tpl, Want.Steps[I].Tpl);
    EXPECT_EQ(Got.Steps[I].Argument, Want.Steps[I].Argument);
  }
  // The fault rules.
  ASSERT_EQ(Got.FaultCount, Want.FaultCount);
  for (UINTN I = 0; I < Got.FaultCount; ++I) {
    EXPECT_STREQ(Got.Faults[I].Member, Want.Faults[I].Member);
    EXPECT_EQ(Got.Faults[I].Call, Want.Faults[I].Call);
    EXPECT_EQ(Got.Faults[I].Status, Want.Faults[I].Status);
  }
  EXPECT_EQ(Got.Lan.HasCommand, Want.Lan.HasCommand);
  EXPECT_EQ(Got.Lan.Command, Want.Lan.Command);
  // The controllers' readiness.
  ASSERT_EQ(Got.Readiness.Count, Want.Readiness.Count);
  EXPECT_EQ(Got.Readiness.FromNotification, Want.Readiness.FromNotification);
  for (UINTN I = 0; I < Got.Readiness.Count; ++I) {
    EXPECT_EQ(Got.Readiness.Targets[I].OnPciFunction, Want.Readiness.Targets[I].OnPciFunction) << I;
    EXPECT_TRUE(SameAddress(Got.Readiness.Targets[I].At, Want.Readiness.Targets[I].At)) << I;
  }
  // The storage-ready group's members.
  ASSERT_EQ(Got.Group.Count, Want.Group.Count);
  for (UINTN I = 0; I < Got.Group.Count; ++I) {
    EXPECT_EQ(Got.Group.Tpls[I], Want.Group.Tpls[I]) << I;
  }
  // The token store.
  EXPECT_EQ(Got.Tokens.Present, Want.Tokens.Present);
  ASSERT_EQ(Got.Tokens.Count, Want.Tokens.Count);
  for (UINTN I = 0; I < Got.Tokens.Count; ++I) {
    const models::TokenPlan &G = Got.Tokens.Tokens[I], &W = Want.Tokens.Tokens[I];
    EXPECT_EQ(G.Token, W.Token) << I;
    EXPECT_EQ(G.Readable, W.Readable) << I;
    ASSERT_EQ(G.Size, W.Size) << I;
    EXPECT_EQ(std::memcmp(G.Value, W.Value, W.Size), 0) << I;
  }
  // The device records.
  ASSERT_EQ(Got.Records.Count, Want.Records.Count);
  EXPECT_EQ(Got.Records.FromNotification, Want.Records.FromNotification);
  for (UINTN I = 0; I < Got.Records.Count; ++I) {
    const models::DeviceRecordPlan &G = Got.Records.Records[I], &W = Want.Records.Records[I];
    EXPECT_TRUE(SameAddress(G.At, W.At)) << I;
    EXPECT_EQ(G.Flag, W.Flag) << I;
    EXPECT_EQ(G.PciIo, W.PciIo) << I;
    EXPECT_EQ(G.NullInterface, W.NullInterface) << I;
  }
  // The interfaces' own settings.
  EXPECT_EQ(Got.Services.Present, Want.Services.Present);
  EXPECT_EQ(Got.Services.InvokeServiceStatus, Want.Services.InvokeServiceStatus);
  EXPECT_EQ(Got.Peer.Present, Want.Peer.Present);
  EXPECT_EQ(Got.Peer.Status, Want.Peer.Status);
  EXPECT_EQ(Got.Link.Set, Want.Link.Set);
  EXPECT_EQ(Got.Link.Query, Want.Link.Query);
  EXPECT_TRUE(SameAddress(Got.Link.Handle, Want.Link.Handle));
  EXPECT_EQ(Got.Link.FailStatus, Want.Link.FailStatus);

  // Every pointer leads into the file.
  for (const void *P :
       {static_cast<const void *>(Got.Legacy.Image), static_cast<const void *>(Got.Acpi.Dsdt),
        static_cast<const void *>(Got.Bios.Bbs), static_cast<const void *>(Got.Bios.Paths[0].Bytes),
        static_cast<const void *>(Got.Setup), static_cast<const void *>(Got.Steps),
        static_cast<const void *>(Got.Faults), static_cast<const void *>(Got.Slots.Records)}) {
    EXPECT_GE(P, static_cast<const void *>(File.data()));
    EXPECT_LT(P, static_cast<const void *>(File.data() + File.size()));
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
       "a flag that is neither 0 nor 1"},
      {"too many tokens",
       [&](auto &F) { Field(F, offsetof(models::BoardPlan, Tokens) + offsetof(models::TokenStorePlan, Count), 17); },
       "a count beyond its capacity"},
      {"a BBS entry naming a path the board lacks",
       [&](auto &F) {
         models::BoardPlan P;
         std::memcpy(&P, F.data() + Header, sizeof P);
         size_t Bbs = reinterpret_cast<uint64_t>(P.Bios.Bbs) - 1 + Header + sizeof P;
         int64_t Path = 7;
         std::memcpy(F.data() + Bbs + offsetof(models::BbsEntryPlan, Path), &Path, sizeof Path);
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
