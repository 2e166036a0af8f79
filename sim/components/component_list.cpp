// The board's components and board-file sections. A new device model adds one line to each list.
#include "sim/components/component.h"

#include "sim/components/board_controller.h"
#include "sim/components/device_records_component.h"
#include "sim/components/devices_section.h"
#include "sim/components/legacy_bios_component.h"
#include "sim/components/legacy_board_section.h"
#include "sim/components/legacy_platform_link_component.h"
#include "sim/components/legacy_services_component.h"
#include "sim/components/pci_io_provider.h"
#include "sim/components/slot_table_component.h"
#include "sim/components/storage_readiness.h"

#include "sim/components/acpi_support_component.h"
#include "sim/components/onboard_lan.h"
#include "sim/components/platform_services_component.h"
#include "sim/components/token_store_component.h"

namespace sim {

std::vector<std::unique_ptr<BoardComponent>> MakeComponents(const BoardDescription &Board) {
  std::vector<std::unique_ptr<BoardComponent>> All;
  (void)Board;
  All.push_back(std::make_unique<LegacyBiosComponent>());
  All.push_back(std::make_unique<LegacyServicesComponent>());
  All.push_back(std::make_unique<AcpiSupportComponent>());
  All.push_back(std::make_unique<OnboardLan>());
  All.push_back(std::make_unique<TokenStoreComponent>());
  All.push_back(std::make_unique<PlatformServicesComponent>());
  All.push_back(std::make_unique<PciIoProvider>());  // before the device models that use its handles
  All.push_back(std::make_unique<SlotTableComponent>());
  All.push_back(std::make_unique<BoardController>());
  All.push_back(std::make_unique<StorageReadiness>());
  All.push_back(std::make_unique<LegacyPlatformLinkComponent>());  // after the legacy BIOS, whose instance it links
  All.push_back(std::make_unique<DeviceRecordsComponent>());
  return All;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The devices reader checks locations against the PCI list and the onboard LAN setting
// in the description, so its entry must stay behind onboard_lan for a caller that reads in list
// order.
const std::vector<BoardSection> &BoardSections() {
  static const std::vector<BoardSection> Sections = {
      LegacyBoardSection(),
      {"acpi", ReadAcpiSection, WriteAcpiSection},
      {"onboard_lan", ReadOnboardLanSection, WriteOnboardLanSection},
      {"tokens", ReadTokenSection, WriteTokenSection},
      {"platform_services", ReadPlatformServicesSection, WritePlatformServicesSection},
      {"devices", ReadDevicesSection, WriteDevicesSection},
  };
  return Sections;
}

}  // namespace sim
