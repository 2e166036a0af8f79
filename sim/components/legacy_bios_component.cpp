#include "sim/components/legacy_bios_component.h"

#include <cstring>

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

BBS_TABLE MakeBbsEntry(const BbsEntryDescription &D, UINT64 Handle) {
  BBS_TABLE E{};
  E.BootPriority = D.BootPriority;
  E.Bus = D.Bus;
  E.Device = D.Device;
  E.Function = D.Function;
  E.Class = D.Class;
  E.SubClass = D.SubClass;
  E.DeviceType = D.DeviceType;
  E.StatusFlags = D.StatusFlags;
  E.IBV1 = static_cast<UINT32>(Handle);
  E.IBV2 = static_cast<UINT32>(Handle >> 32);
  return E;
}

void LegacyBiosComponent::Attach(Simulator &S) {
  Model = &S.Models().Bios;
  (void)Model->Install(S.Plan().Bios);
}

}  // namespace sim
