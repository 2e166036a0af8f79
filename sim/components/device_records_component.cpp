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

}  // namespace sim
