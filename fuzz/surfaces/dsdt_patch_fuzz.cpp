// The DSDT as the platform's ACPI tables would hand it over: the input is the whole table, its
// header present (shorter inputs are skipped) and its Length set to the input size. FindOpRegion
// runs over the body of an exact-size heap copy, so the bytes it reads before the body are the
// header's and any read past the table is caught; then the reference board boots with the table as
// its DSDT through milestone-a, where the hook patches it in place. The boot keeps the firmware
// invariants, and the patch changes at most the region's offset and length values and the
// checksum, leaving a table that sums to 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/acpi/dsdt_region_patch.h"
#include "driver/platform/acpi_tables.h"
#include "sim/components/acpi_support_component.h"
#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

namespace {

// RegionOffset's DWord (4 bytes) and RegionLen's Word (2 bytes), and the checksum byte.
constexpr size_t MostBytesPatched = 4 + 2 + 1;

void CheckScanner(const std::vector<uint8_t> &Table) {
  auto Copy = std::make_unique<uint8_t[]>(Table.size());
  std::memcpy(Copy.get(), Table.data(), Table.size());
  const uint8_t *Body = Copy.get() + AcpiHeaderLength;
  const size_t BodyLength = Table.size() - AcpiHeaderLength;
  OpRegionMatch Match{};
  if (FindOpRegion(Body, BodyLength, SharedRegionName, SharedRegionArgumentLength, &Match) == EFI_SUCCESS) {
    if (Match.Opcode < Copy.get() || Match.Arguments < Body || Match.Arguments > Body + BodyLength ||
        Match.Opcode[0] != 0x5B || Match.Opcode[1] != 0x80) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < AcpiHeaderLength) {
    return 0;
  }
  std::vector<uint8_t> Table(Data, Data + Size);
  const uint32_t Length = static_cast<uint32_t>(Size);
  std::memcpy(&Table[AcpiLengthOffset], &Length, sizeof Length);
  CheckScanner(Table);

  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.AcpiSetup.Acpi.Dsdt = Table;
  Board.Script = {{"entry"}, {"milestone-a"}};
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  std::vector<uint8_t> After = S.Component<sim::AcpiSupportComponent>()->CurrentDsdt(S);
  if (After.size() != Table.size()) {
    std::abort();
  }
  size_t Changed = 0;
  uint8_t Sum = 0;
  for (size_t I = 0; I < After.size(); ++I) {
    Changed += After[I] != Table[I];
    Sum = static_cast<uint8_t>(Sum + After[I]);
  }
  if (Changed > MostBytesPatched || (Changed != 0 && Sum != 0)) {
    std::abort();
  }
  return 0;
}
