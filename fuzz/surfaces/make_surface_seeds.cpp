// Writes the seed corpora of the input-surface targets from the simulator's reference fixtures:
// make_surface_seeds DIR writes DIR/<target>/<name> for the device-path, F segment, slot-table and
// plan-file targets (the DSDT target takes the build's compiled boards/acpi tables as they are).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/board_plan.h"
#include "sim/components/legacy_board.h"

namespace {

void Write(const std::filesystem::path &Dir, const std::string &Name, const std::vector<uint8_t> &Bytes) {
  std::filesystem::create_directories(Dir);
  std::ofstream(Dir / Name, std::ios::binary).write(reinterpret_cast<const char *>(Bytes.data()), Bytes.size());
}

std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> Out;
  for (const auto &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc != 2) return 2;
  const std::filesystem::path Root = Argv[1];
  using sim::DevicePathEnd;
  using sim::DevicePathNode;

  // The reference CD-ROM entry (IDE at 0:1F.1) before each path.
  const std::vector<uint8_t> Entry = {1, 0, 0x1F, 1};
  const auto Acpi = DevicePathNode(0x02, 0x01, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  const auto Pci = DevicePathNode(0x01, 0x01, {0x01, 0x1F});
  const auto Dir = Root / "device_path_fuzz";
  Write(Dir, "reference", Concat({Entry, sim::LegacyBoard::ReferenceDevicePaths().at("cdrom")}));
  Write(Dir, "primary-slave", Concat({Entry, Acpi, Pci, DevicePathNode(0x03, 0x01, {0, 1, 0, 0}), DevicePathEnd()}));
  Write(Dir, "sata-last", Concat({Entry, Acpi, Pci, DevicePathNode(0x03, 0x12, {0, 0, 0, 0, 0, 0}), DevicePathEnd()}));
  Write(Dir, "end-only", Concat({Entry, DevicePathEnd()}));
  Write(Dir, "short-node", Concat({Entry, Acpi, {0x03, 0x01, 0x02, 0x00}}));
  Write(Dir, "raid", Concat({{4, 0, 0x1F, 2}, Acpi, DevicePathEnd()}));

  Write(Root / "fsegment_image_fuzz", "built-in", sim::BuiltInLegacyImage());

  // The reference slot table: each record with its root port's secondary bus and device class.
  const std::vector<std::vector<uint8_t>> Slots = {
      {1, 0, 0, 0x1C, 0, 0, 1, 2}, {2, 0, 0, 0x1C, 2, 4, 3, 3}, {3, 0, 0, 0x1C, 3, 7, 4, 4}, {4, 0, 0, 0x1C, 4, 2, 5, 0}};
  Write(Root / "slot_table_fuzz", "reference", Concat(Slots));
  Write(Root / "slot_table_fuzz", "no-bridge", {9, 0, 0xFF, 0xFF, 0xFF, 1, 0, 0});
  Write(Root / "slot_table_fuzz", "empty", {});
  // The reference board's plan file, as boardsim plan writes it.
  const sim::BoardDescription Reference = sim::ReferenceBoard();
  Write(Root / "plan_file_fuzz", "reference", sim::PlanFileOf(sim::MakeBoardPlan(Reference)->Plan));
  return 0;
}
