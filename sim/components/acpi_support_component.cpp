// The ACPI support component: the model places and serves the tables; the report shows what the
// driver changed in the DSDT.
#include "sim/components/acpi_support_component.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "driver/platform/acpi_tables.h"
#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

// The largest DSDT file a board may name; the board's RAM must also hold it.
constexpr uintmax_t MaxDsdtFile = 16u << 20;

uint64_t GetLe(const uint8_t *Bytes, unsigned Size) {
  uint64_t V = 0;
  for (unsigned I = 0; I < Size; ++I) {
    V |= static_cast<uint64_t>(Bytes[I]) << (8 * I);
  }
  return V;
}

;

}  // namespace

void CheckAmlImage(const std::vector<uint8_t> &Image) {
  if (Image.size() < AcpiHeaderLength) {
    throw std::runtime_error("shorter than the 36-byte table header (" + std::to_string(Image.size()) + " bytes)");
  }
  uint64_t Length = GetLe(&Image[AcpiLengthOffset], 4);
  if (Length > Image.size()) {
    throw std::runtime_error("the header's Length " + std::to_string(Length) + " is larger than the file (" +
                             std::to_string(Image.size()) + " bytes)");
  }
}

void AcpiSupportComponent::Attach(Simulator &S) {
  CheckAmlImage(S.Board().AcpiSetup.Acpi.Dsdt);
  Model = &S.Models().Acpi;
  if (S.Models().Acpi.Install(S.Plan().Acpi) != EFI_SUCCESS) {
    throw std::runtime_error("the board's RAM cannot hold its ACPI tables");
  }
}

std::vector<uint8_t> AcpiSupportComponent::OriginalDsdt() const {
  return std::vector<uint8_t>(Model->OriginalDsdt(), Model->OriginalDsdt() + Model->DsdtImageSize());
}

std::vector<uint8_t> AcpiSupportComponent::CurrentDsdt(Simulator &S) const {
  const uint8_t *P = Model->DsdtAddress();
  return std::vector<uint8_t>(P, P + Model->DsdtImageSize());
}

void ReadAcpiSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  AcpiBoard &A = Board.AcpiSetup.Acpi;
  ObjectReader R(Value, Path);
  if (R.Has("support_protocol")) {
    A.SupportProtocol = ReadBool(R.Get("support_protocol"), R.PathOf("support_protocol"));
  }
  if (R.Has("tables")) {
    const json &T = R.Get("tables");
    if (!T.is_array()) {
      Fail(R.PathOf("tables"), "expected an array of four-character signatures");
    }
    A.Tables.clear();
    if (T.size() > models::AcpiTableCapacity) {
      Fail(R.PathOf("tables"), "at most " + std::to_string(models::AcpiTableCapacity) + " tables");
    }
    for (size_t I = 0; I < T.size(); ++I) {
      std::string ItemPath = R.PathOf("tables") + "[" + std::to_string(I) + "]";
      std::string Signature = ReadString(T[I], ItemPath);
      if (Signature.size() != 4) {
        Fail(ItemPath, "a signature has four characters");
      }
      A.Tables.push_back(Signature);
    }
  }
  if (R.Has("dsdt") && !R.Get("dsdt").is_null()) {
    A.DsdtFile = ReadString(R.Get("dsdt"), R.PathOf("dsdt"));
    std::string File = A.DsdtFile.starts_with("/") ? A.DsdtFile : Board.BaseDirectory + "/" + A.DsdtFile;
    // Only a regular file of table size: a device node or a huge file is not a DSDT.
    std::error_code Error;
    if (!std::filesystem::is_regular_file(File, Error) || std::filesystem::file_size(File, Error) > MaxDsdtFile) {
      Fail(R.PathOf("dsdt"), "cannot read " + File + " as a file of at most 16 MiB");
    }
    std::ifstream In(File, std::ios::binary);
    if (!In) {
      Fail(R.PathOf("dsdt"), "cannot read " + File);
    }
    A.Dsdt.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    try {
      CheckAmlImage(A.Dsdt);
    } catch (const std::runtime_error &E) {
      Fail(R.PathOf("dsdt"), File + ": " + E.what());
    }
  }
  if (R.Has("fadt_dsdt_field")) {
    // Only 0 can replace the DSDT's address: any other value would name memory the board does not hold.
    A.FadtDsdtField = static_cast<uint32_t>(ReadUnsigned(R.Get("fadt_dsdt_field"), R.PathOf("fadt_dsdt_field"), 0));
  }
  if (R.Has("fadt_length")) {
    uint64_t Length = ReadUnsigned(R.Get("fadt_length"), R.PathOf("fadt_length"), AcpiFadtRevision6Length);
    if (Length < AcpiHeaderLength) {
      Fail(R.PathOf("fadt_length"), "a table is at least its 36-byte header");
    }
    A.FadtLength = static_cast<uint32_t>(Length);
  }
  R.Done();
}

void WriteAcpiSection(const BoardDescription &Board, json &Root) {
  const AcpiBoard &A = Board.AcpiSetup.Acpi;
  json Out = {{"support_protocol", A.SupportProtocol}, {"tables", A.Tables}};
  Out["dsdt"] = A.DsdtFile.empty() ? json(nullptr) : json(A.DsdtFile);
  if (A.FadtDsdtField) {
    Out["fadt_dsdt_field"] = HexValue(*A.FadtDsdtField);
  }
  if (A.FadtLength) {
    Out["fadt_length"] = *A.FadtLength;
  }
  Root["acpi"] = Out;
}

}  // namespace sim
