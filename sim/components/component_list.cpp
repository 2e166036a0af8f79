// The board's components and board-file sections. A new device model adds one line to each list.
#include "sim/components/component.h"
#include "sim/components/legacy_bios.h"
#include "sim/components/legacy_board_section.h"
#include "sim/components/legacy_services.h"

#include "sim/components/acpi_support.h"
#include "sim/components/onboard_lan.h"
#include "sim/components/platform_services.h"
#include "sim/components/token_store.h"

namespace sim {

std::vector<std::unique_ptr<BoardComponent>> MakeComponents(const BoardDescription &Board) {
  std::vector<std::unique_ptr<BoardComponent>> All;
  (void)Board;
  All.push_back(std::make_unique<LegacyBiosComponent>());
  All.push_back(std::make_unique<LegacyServicesComponent>());
  All.push_back(std::make_unique<AcpiSupport>());
  All.push_back(std::make_unique<OnboardLan>());
  All.push_back(std::make_unique<TokenStore>());
  All.push_back(std::make_unique<PlatformServices>());
  return All;
}

const std::vector<BoardSection> &BoardSections() {
  static const std::vector<BoardSection> Sections = {
      LegacyBoardSection(),
      {"acpi", ReadAcpiSection, WriteAcpiSection},
      {"onboard_lan", ReadOnboardLanSection, WriteOnboardLanSection},
      {"tokens", ReadTokenSection, WriteTokenSection},
      {"platform_services", ReadPlatformServicesSection, WritePlatformServicesSection},
  };
  return Sections;
}

}  // namespace sim
