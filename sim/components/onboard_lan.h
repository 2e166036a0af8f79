// The onboard LAN controller at PCI 0:19.0: its configuration space and a register window at its
// BAR0 that decodes only while Memory Space Enable (command bit 1) is set, holding the station
// address at offset 0x40. Reports the command-register writes and the Setup bytes that changed.
#pragma once

#include <vector>

#include "driver/platform/board_locations.h"
#include "sim/components/component.h"
#include "sim/machine/pci_bus.h"
#include "sim/machine/physical_memory.h"

namespace sim {

constexpr PciLocation OnboardLanLocation{OnboardLanBus, OnboardLanDevice, OnboardLanFunction};

class OnboardLan : public BoardComponent, public MmioDevice {
 public:
  void Attach(Simulator &S) override;

  uint64_t Read(uint64_t Offset, unsigned Bytes) override;
  void Write(uint64_t Offset, unsigned Bytes, uint64_t Value) override {}

  // Where the window decodes now, or 0 while it does not.
  uint64_t WindowBase() const { return Mapped; }

  struct CommandWrite {
    unsigned Width;
    uint32_t Value;  // the command register's low byte after the write
  };
  const std::vector<CommandWrite> &CommandWrites() const { return Writes; }
  // The command register's low byte as the boot found it.
  uint8_t CommandByteAtStart() const { return CommandAtStart; }

 private:
  void UpdateDecode();

  Simulator *Sim = nullptr;
  PciFunction *Function = nullptr;
  uint64_t Mapped = 0;
  uint8_t CommandAtStart = 0;
  std::vector<CommandWrite> Writes;
};

// Section "onboard_lan" of the board file.
void ReadOnboardLanSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteOnboardLanSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
