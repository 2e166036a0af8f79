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
};

}  // namespace sim
