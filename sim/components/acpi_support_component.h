// The ACPI side of the simulated board: the model (models/acpi_support.h) builds the tables in
// simulated RAM and serves them; this component reports what changed in the DSDT and reads the
// board-file section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/acpi_support.h"
#include "sim/components/component.h"

namespace sim {

class AcpiSupportComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;

  uint64_t DsdtAddress() const { return reinterpret_cast<uint64_t>(Model->DsdtAddress()); }
  std::vector<uint8_t> OriginalDsdt() const;
  // The DSDT's bytes as they are now in simulated RAM (the original file's size).
  std::vector<uint8_t> CurrentDsdt(Simulator &S) const;

 private:
  const models::AcpiSupport *Model = nullptr;
};

using models::AcpiByteSum;

// Refuses (std::runtime_error) an AML image that cannot be a table: shorter than its 36-byte
// header, or a header Length larger than the image.
void CheckAmlImage(const std::vector<uint8_t> &Image);

// Section "acpi" of the board file.
void ReadAcpiSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteAcpiSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
