// The storage side of the rendezvous: the readiness provider (ControllerReadyProtocolGuid on the
// storage controllers' handles at each "controllers-ready" step), the rendezvous peer with its
// traced PeerQuery, and members of StorageReadyGroupGuid that record their runs. Its report says
// when the rendezvous completed, what was connected and whether the group was signalled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/devices/storage_rendezvous.h"
#include "sim/components/component.h"

namespace sim {

class StorageReadiness : public BoardComponent {
 public:
  struct Installation {
    std::string Target;  // a location, or "no-pci-io"
    uint64_t Handle = 0;
    bool Reinstalled = false;
    EFI_TPL Tpl = 0;     // the TPL the platform held while installing
    unsigned Step = 0;   // which "controllers-ready" step (1-based)
  };
  struct GroupMember {
    EFI_TPL Tpl = TPL_CALLBACK;
    EFI_EVENT Event = nullptr;
    std::vector<std::string> RanDuring;  // script step of each run
    Simulator *Sim = nullptr;
  };

  void Attach(Simulator &S) override;
  bool RunStep(Simulator &S, const ScriptStep &Step) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  const std::vector<Installation> &Installations() const { return Installed; }
  const std::vector<std::unique_ptr<GroupMember>> &Members() const { return GroupMembers; }
  // Installs (or reinstalls) the board's readiness targets now, in order.
  void InstallReadiness(Simulator &S);

 private:
  RENDEZVOUS_PEER_PROTOCOL Peer{};
  uint8_t ReadyInterface = 0;  // never used by the driver
  std::vector<EFI_HANDLE> TargetHandles;
  std::vector<bool> TargetInstalled;
  std::vector<Installation> Installed;
  unsigned Steps = 0;
  std::vector<std::unique_ptr<GroupMember>> GroupMembers;
};

}  // namespace sim
