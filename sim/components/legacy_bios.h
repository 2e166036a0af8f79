// The platform's legacy BIOS: EFI_LEGACY_BIOS_PROTOCOL with GetBbsInfo over the board's BBS table,
// and one handle per device path of the board, which the entries name in IBV1/IBV2. The table
// lies flush against a guard page, so a read past its last entry faults.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/platform/legacy_platform_link.h"
#include "sim/components/component.h"
#include "sim/components/guarded_buffer.h"

namespace sim {

// The platform's instance: the standard members, then its own. LegacyPlatformLink is set by the
// platform's storage model; it stays null until one does.
using LegacyBiosInstance = PlatformLegacyBiosInstance;

class LegacyBiosComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  LegacyBiosInstance &Instance() { return Bios; }
  BBS_TABLE *Table() const { return reinterpret_cast<BBS_TABLE *>(TableMemory.Data()); }
  UINT16 Count() const { return EntryCount; }
  // Takes entry Index out of the table, moving the later entries down; the freed last slot is zeroed.
  void Compact(UINT16 Index);
  // The handle that carries the named device path.
  EFI_HANDLE PathHandle(const std::string &Name) const { return Handles.at(Name); }
  const std::map<std::string, EFI_HANDLE> &PathHandles() const { return Handles; }

 private:
  static EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                      UINT16 *BbsCount, BBS_TABLE **BbsTable);

  LegacyBiosInstance Bios{};
  GuardedBuffer TableMemory;
  UINT16 EntryCount = 0;
  std::vector<GuardedBuffer> Paths;
  std::map<std::string, EFI_HANDLE> Handles;
};

// A BBS table entry laid out from its description (handles already resolved).
BBS_TABLE MakeBbsEntry(const struct BbsEntryDescription &D, UINT64 Handle);

}  // namespace sim
