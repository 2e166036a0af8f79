// What a board holds and how its boot goes: the description that a board file gives, with the
// values of the built-in reference board as defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/components/legacy_board.h"
#include "sim/components/acpi_setup_board.h"
#include "sim/components/devices_board.h"
#include "sim/firmware/fault_plan.h"
#include "sim/firmware/firmware.h"
#include "sim/machine/pci_bus.h"

namespace sim {

// One step of the boot script; Count repeats it, Tpl is the level the platform holds while doing so
// (installations made while it is raised give one notification run).
struct ScriptStep {
  std::string Step;
  unsigned Count = 1;
  EFI_TPL Tpl = TPL_APPLICATION;
  uint64_t Argument = 0;  // for "run-hooks"
};

// The standard boot order, the default script.
std::vector<ScriptStep> StandardBootScript();
// The step names a script may use.
const std::vector<std::string> &ScriptStepNames();

struct PciFunctionDescription {
  PciLocation Location;
  uint16_t VendorId = 0x8086;
  uint16_t DeviceId = 0;
  uint32_t ClassCode = 0;  // base class << 16 | sub-class << 8 | programming interface
  uint8_t Revision = 0;
  uint8_t HeaderType = 0;
  uint16_t Command = 0;
  std::vector<uint32_t> Bars;                          // raw BAR register values from 0x10
  std::vector<std::pair<uint16_t, uint8_t>> Bytes;     // further configuration bytes
};

struct BoardDescription {
  std::string Name = "reference";
  FirmwareProfile Firmware;
  // Below 0x7FFF8000, where AddressSanitizer's shadow memory starts on x86-64.
  uint64_t RamBase = 0x7E000000;
  uint64_t RamSize = 0x01000000;
  bool PcdPresent = true;
  uint64_t PciExpressBase = 0xB0000000;
  // The stored "Setup" record; absent when no value is set. Its size is that of Bytes.
  std::optional<std::vector<uint8_t>> Setup;
  std::vector<PciFunctionDescription> Pci;
  std::vector<FaultRule> Faults;
  std::vector<ScriptStep> Script = StandardBootScript();
  LegacyBoard Legacy;
  AcpiSetupBoard AcpiSetup;
  DevicesBoard Devices;
  // Where relative paths in the board file are taken from.
  std::string BaseDirectory = ".";
};

BoardDescription ReferenceBoard();

}  // namespace sim
