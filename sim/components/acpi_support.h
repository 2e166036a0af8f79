// The board's ACPI tables and the ACPI support protocol that serves them: a FADT whose Dsdt field
// points at the DSDT in simulated RAM, the DSDT from the board's AML file, and header-only tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform/acpi_support_protocol.h"
#include "sim/components/component.h"

namespace sim {

class AcpiSupport : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  uint64_t DsdtAddress() const { return Dsdt; }
  const std::vector<uint8_t> &OriginalDsdt() const { return Original; }
  // The DSDT's bytes as they are now in simulated RAM (the original file's size).
  std::vector<uint8_t> CurrentDsdt(Simulator &S) const;

  struct ServedTable {
    std::string Signature;
    uint64_t Address;
    uint32_t Length;
  };
  const std::vector<ServedTable> &Tables() const { return Served; }

 private:
  static EFI_STATUS EFIAPI GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table,
                                        EFI_ACPI_TABLE_VERSION *Version, UINTN *Handle);
  uint64_t Place(Simulator &S, const std::vector<uint8_t> &Bytes);

  EFI_ACPI_SUPPORT_PROTOCOL Protocol{};
  uint64_t Dsdt = 0;
  std::vector<uint8_t> Original;
  std::vector<ServedTable> Served;
};

// The sum of Bytes modulo 256; 0 for a table whose checksum is valid.
uint8_t AcpiByteSum(const uint8_t *Bytes, size_t Size);

// Refuses (std::runtime_error) an AML image that cannot be a table: shorter than its 36-byte
// header, or a header Length larger than the image.
void CheckAmlImage(const std::vector<uint8_t> &Image);

// Section "acpi" of the board file.
void ReadAcpiSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteAcpiSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
