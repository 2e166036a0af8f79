// The board's plan file as the harness reads it in real firmware: any bytes are either refused or
// give a plan whose every pointer and length lies inside the file. The target reads every byte the
// plan points at, so a read outside the file shows at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "models/plan_file.h"

namespace {

uint8_t Sink;

void Touch(const void *P, size_t Length) {
  const auto *B = static_cast<const uint8_t *>(P);
  for (size_t I = 0; I < Length; ++I) Sink ^= B[I];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> File(Data, Data + Size);  // the reader points into a buffer it may keep
  models::BoardPlan Plan{};
  const char *Error = nullptr;
  if (!models::ReadPlanFile(File.data(), File.size(), &Plan, &Error)) {
    return 0;
  }
  if (Plan.HasSetup) Touch(Plan.Setup, Plan.SetupSize);
  for (UINTN I = 0; I < Plan.StepCount; ++I) Touch(Plan.Steps[I].Name, std::strlen(Plan.Steps[I].Name));
  for (UINTN I = 0; I < Plan.FaultCount; ++I) Touch(Plan.Faults[I].Member, std::strlen(Plan.Faults[I].Member));
  if (Plan.Legacy.Image != nullptr) Touch(Plan.Legacy.Image, models::FSegmentSize);
  if (Plan.Acpi.Dsdt != nullptr) Touch(Plan.Acpi.Dsdt, Plan.Acpi.DsdtSize);
  if (Plan.Bios.BbsCount != 0) Touch(Plan.Bios.Bbs, Plan.Bios.BbsCount * sizeof(models::BbsEntryPlan));
  for (UINTN I = 0; I < Plan.Bios.PathCount; ++I) {
    Touch(Plan.Bios.Paths[I].Bytes, Plan.Bios.Paths[I].Size);
    Touch(Plan.Bios.Paths[I].Name, std::strlen(Plan.Bios.Paths[I].Name));
  }
  if (Plan.Slots.Count != 0) Touch(Plan.Slots.Records, Plan.Slots.Count * sizeof(SlotRecord));
  for (UINTN I = 0; I < Plan.Tokens.Count; ++I) {
    if (Plan.Tokens.Tokens[I].Size == 0 || Plan.Tokens.Tokens[I].Size > models::TokenValueCapacity) std::abort();
  }
  return 0;
}
