// The platform's legacy services (LegacyServicesProtocol members 4, 6 and 7) and the F segment they
// guard: the board's image is placed at 0xF0000 before the boot; OpenLegacyRegion and
// CloseLegacyRegion switch the segment between read/write and read-only as a chipset's
// legacy-region register does (one 64 KiB granule); RemoveBbsEntry marks or compacts, as the board
// says. Checks that every open is closed within the notification that opened it.
#pragma once

#include <string>
#include <vector>

#include "driver/platform/legacy_services_protocol.h"
#include "sim/components/component.h"

namespace sim {

struct BbsRemovalRecord {
  uint64_t RawIndex = 0;  // the argument as the member received it
  EFI_STATUS Status = EFI_SUCCESS;
  bool Injected = false;
  std::vector<uint8_t> Entry;  // the 69 bytes the index named when the call came, if any
};

class LegacyServicesComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void EndOfBoot(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  bool WindowOpen() const { return Open; }
  const std::vector<uint8_t> &InitialImage() const { return Initial; }
  const std::vector<BbsRemovalRecord> &Removals() const { return Removed; }

 private:
  static EFI_STATUS EFIAPI RemoveBbsEntry(LegacyServicesProtocol *This, UINT8 EntryIndex);
  static EFI_STATUS EFIAPI OpenLegacyRegion(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Output1,
                                            UINT32 *Output2);
  static EFI_STATUS EFIAPI CloseLegacyRegion(UINT32 RegionStart, UINT32 RegionLength);
  void SetWindow(Simulator &S, bool NowOpen);
  void CheckWindowPairs(Simulator &S);

  LegacyServicesProtocol Interface{};
  std::vector<uint8_t> Initial;
  bool Open = false;
  bool OpenFailedByFault = false;  // the last open was failed by an injected fault and not yet closed
  std::vector<BbsRemovalRecord> Removed;
};

}  // namespace sim
