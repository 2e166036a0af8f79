// The device records' flags in the report.
#include "sim/components/device_records_component.h"

#include <cstdio>

#include <stdexcept>

#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void DeviceRecordsComponent::Attach(Simulator &S) {
  if (S.Models().Records.Install(S.Plan().Records) != EFI_SUCCESS) {
    throw std::runtime_error("no memory for the board's device records");
  }
}

static std::string ClassCode(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%06X", Value);
  return Text;
}

void DeviceRecordsComponent::Report(Simulator &S, json &Out) {
  json Records = json::array();
  const models::DeviceRecords &M = S.Models().Records;
  for (UINTN I = 0; I < M.Plan().Count; ++I) {
    const models::DeviceRecordPlan &P = M.Plan().Records[I];
    PciLocation L{P.At.Bus, P.At.Device, P.At.Function};
    const PciFunction *F = S.Pci().Find(L);
    Records.push_back({{"location", FormatLocation(L)},
                       {"class_code", F == nullptr ? "absent" : ClassCode(F->Read(0x09, 3))},
                       {"installations", M.Entry(I).Installations},
                       {"flag_before", P.Flag},
                       {"flag_after", M.Flag(I)},
                       {"other_bytes_unchanged", M.OtherBytesUnchanged(I)}});
  }
  Out["device_records"] = Records;
}

void DeviceRecordsComponent::RenderText(const json &R, std::ostream &Out) {
  if (!R.contains("device_records")) return;
  Out << "\nDevice records (flag before -> after):\n";
  if (R["device_records"].empty()) Out << "  none\n";
  for (const auto &E : R["device_records"]) {
    Out << "  " << E["location"].get<std::string>() << " class " << E["class_code"].get<std::string>() << ": "
        << HexValue(E["flag_before"].get<unsigned>()) << " -> " << HexValue(E["flag_after"].get<unsigned>())
        << (E["installations"].get<unsigned>() == 0 ? " (never installed)" : "") << "\n";
  }
}

}  // namespace sim
