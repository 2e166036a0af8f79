// The device-record provider: at each "device-records" step it installs (later: reinstalls) one
// DeviceRecordProtocolGuid record per board entry on the PCI function's handle, each naming the
// function's PCI I/O interface and holding a flag byte. The report gives each flag before and after.
#pragma once

#include <memory>
#include <vector>

#include "driver/devices/nic_policy.h"
#include "sim/components/component.h"

namespace sim {

class DeviceRecordProvider : public BoardComponent {
 public:
  struct Entry {
    DeviceRecordDescription Board;
    struct {
      DeviceRecord Record;
      uint8_t Tail[7];  // the provider's own bytes after the flag
    } Memory{}, Initial{};
    EFI_HANDLE Handle = nullptr;
    bool Installed = false;
    unsigned Installations = 0;
  };

  void Attach(Simulator &S) override;
  bool RunStep(Simulator &S, const ScriptStep &Step) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  const std::vector<std::unique_ptr<Entry>> &Entries() const { return All; }
  void InstallRecords(Simulator &S);

 private:
  std::vector<std::unique_ptr<Entry>> All;
};

}  // namespace sim
