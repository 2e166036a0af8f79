// The board's plan as the firmware side reads it from a file interface: the plan the simulator
// wrote reads back with its faults handed to the recorder, and a board the firmware side cannot run
// is refused with the reason the report gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "models/plan_file.h"
#include "qemu/firmware/plan_reading.h"
#include "qemu/firmware/recorder.h"
#include "sim/board/board_plan.h"

namespace fwside {
namespace {

// A volume holding one file, plan.bin, of the given bytes (or none); Read copies at most the
// buffer's size, as a file system does.
struct Volume {
  FileProtocol Root{};
  FileProtocol File{};
  bool HasPlan = true;
  std::vector<uint8_t> Bytes;
  bool Closed = false;
};
Volume *Current;

EFI_STATUS EFIAPI Open(FileProtocol *, FileProtocol **NewHandle, const CHAR16 *Name, UINT64 Mode, UINT64) {
  if (!Current->HasPlan || std::u16string(Name) != u"\\plan.bin" || Mode != FileModeRead) return EFI_NOT_FOUND;
  *NewHandle = &Current->File;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Close(FileProtocol *) {
  Current->Closed = true;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Read(FileProtocol *, UINTN *Size, VOID *Buffer) {
  *Size = std::min<UINTN>(*Size, Current->Bytes.size());
  std::memcpy(Buffer, Current->Bytes.data(), *Size);
  return EFI_SUCCESS;
}

std::vector<std::vector<uint8_t>> Pool;
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  Pool.emplace_back(Size);
  *Buffer = Pool.back().data();
  return EFI_SUCCESS;
}

struct Reading {
  Volume V;
  EFI_BOOT_SERVICES Boot{};
  models::BoardPlan Plan{};
  UINTN ErrorLine = 99;
  Reading() {
    ResetRecorder();
    V.Root.Open = Open;
    V.File.Close = Close;
    V.File.Read = Read;
    Boot.AllocatePool = AllocatePool;
    Current = &V;
  }
  const char *Load() { return LoadBoardPlan(&Boot, &V.Root, &Plan, &ErrorLine); }
};

std::vector<uint8_t> PlanOf(const std::vector<sim::FaultRule> &Faults) {
  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.Faults = Faults;
  std::unique_ptr<sim::HeldBoardPlan> Held = sim::MakeBoardPlan(Board);
  return sim::PlanFileOf(Held->Plan);
}

TEST(PlanReading, ThePlanReadsBackAndItsFaultsGoToTheRecorder) {
  Reading R;
  R.V.Bytes = PlanOf({{"PeerQuery", 2, EFI_DEVICE_ERROR}, {"SetVariable", 0, EFI_INVALID_PARAMETER}});
  EXPECT_EQ(R.Load(), nullptr);
  EXPECT_EQ(R.ErrorLine, 0u);
  EXPECT_TRUE(R.V.Closed);
  EXPECT_TRUE(R.Plan.HasSetup);
  EXPECT_EQ(R.Plan.FaultCount, 2u);
  ASSERT_EQ(Recorder.FaultCount, 2u);
  EXPECT_EQ(Recorder.Faults[0].Member, MemberId::PeerQuery);
  EXPECT_EQ(Recorder.Faults[0].Call, 2u);
  EXPECT_EQ(Recorder.Faults[0].Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Recorder.Faults[1].Member, MemberId::SetVariable);
  EXPECT_EQ(Recorder.Faults[1].Call, 0u);
}

TEST(PlanReading, RefusesABoardItCannotRun) {
  std::vector<sim::FaultRule> Unwrapped = {{"Stall", 1, EFI_DEVICE_ERROR}, {"CheckEvent", 1, EFI_DEVICE_ERROR}};
  std::vector<sim::FaultRule> TooMany(FaultCapacity + 1, sim::FaultRule{"Stall", 1, EFI_DEVICE_ERROR});
  struct Case {
    const char *What;
    bool HasPlan;
    std::vector<uint8_t> Bytes;
    const char *Error;
    UINTN Line;
  } const Cases[] = {
      {"no plan.bin", false, {}, "plan.bin cannot be read", 0},
      {"a file as large as the buffer (it may be larger)", true, std::vector<uint8_t>(4u << 20, 0),
       "plan.bin cannot be read", 0},
      {"a fault the harness could never inject", true, PlanOf(Unwrapped),
       "a fault names a service the harness does not wrap", 2},
      {"more faults than the recorder keeps", true, PlanOf(TooMany), "too many faults", 0},
  };
  for (const Case &C : Cases) {
    Reading R;
    R.V.HasPlan = C.HasPlan;
    R.V.Bytes = C.Bytes;
    const char *Error = R.Load();
    ASSERT_NE(Error, nullptr) << C.What;
    EXPECT_STREQ(Error, C.Error) << C.What;
    EXPECT_EQ(R.ErrorLine, C.Line) << C.What;
  }
  Reading Cut;
  Cut.V.Bytes = PlanOf({});
  Cut.V.Bytes.resize(Cut.V.Bytes.size() / 2);
  EXPECT_NE(Cut.Load(), nullptr) << "a plan cut short is the plan reader's refusal";
}

}  // namespace
}  // namespace fwside
