// The device-record provider's part of the simulated board: the model (models/device_records.h)
// installs the records at each "device-records" step; this component reports each flag before
// and after.
#pragma once

#include "models/device_records.h"
#include "sim/components/component.h"

namespace sim {

class DeviceRecordsComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;
};

}  // namespace sim
