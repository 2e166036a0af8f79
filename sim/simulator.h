// One simulated machine and its firmware, booting the driver on a board: loads a fresh driver,
// runs the boot script, checks the firmware invariants, and keeps everything for the report.
#pragma once

#include <functional>
#include <list>

#include <memory>
#include <string>

#include "driver/platform/pcd_protocol.h"
#include "models/board_models.h"
#include "models/board_plan.h"
#include "sim/board/board.h"
#include "sim/board/board_plan.h"
#include "sim/components/guarded_buffer.h"
#include "sim/components/component.h"
#include "sim/firmware/firmware.h"
#include "sim/machine/io_space.h"
#include "sim/machine/pci_bus.h"
#include "sim/machine/physical_memory.h"

namespace sim {

// The legacy F segment: 64 KiB at 0xF0000, write-protected unless a window is open.
using models::FSegmentBase;
using models::FSegmentSize;

class Simulator {
 public:
  explicit Simulator(BoardDescription Board);
  ~Simulator();
  Simulator(const Simulator &) = delete;
  Simulator &operator=(const Simulator &) = delete;

  // Runs the whole boot script, then the end-of-boot invariant checks.
  void Boot();
  // Runs one script step (models/boot_script.h); Boot() calls this for each step of the board's script.
  void RunStep(const ScriptStep &Step);
  // The simulator's side of a step: its record in the trace, the driver's entry, "run-hooks".
  void NoteStep(const std::string &Name, uint64_t Count, EFI_TPL Tpl);
  void StartDriver();
  void RunHooks(uint64_t Argument);

  const BoardDescription &Board() const { return Description; }
  Firmware &Fw() { return *Fw_; }
  PhysicalMemory &Memory() { return Memory_; }
  IoSpace &Io() { return Io_; }
  PciBus &Pci() { return Pci_; }
  Trace &Log() { return Fw_->Log; }
  // The board as the models take it, and the models that serve the driver.
  // The plan as the models take it: read back from its file, as the real-firmware run reads it.
  const models::BoardPlan &Plan() const { return FilePlan; }
  // Memory the models hand the driver, kept until the machine goes.
  std::list<GuardedBuffer> BoardMemory;
  models::BoardModels &Models() { return *Models_; }

  bool EntryRan() const { return EntryDone; }
  EFI_STATUS EntryStatus() const { return EntryResult; }
  EFI_HANDLE ImageHandle() const { return Image; }
  // Interfaces the platform installed on new handles, per script step, for reports.
  std::vector<std::string> StepsRun;
  // Work of the platform's own notifications (RunFromCallbackNotification), kept until the boot
  // ends: at a step's raised TPL the notification runs only once the step lowers it.
  std::list<std::function<void()>> PlatformWork;

  // The simulator whose machine the driver's accesses reach.
  static Simulator &Active();

  const std::vector<std::unique_ptr<BoardComponent>> &Components() const { return Parts; }
  // The component of type T, or null.
  template <typename T> T *Component() const {
    for (const auto &P : Parts) {
      if (auto *C = dynamic_cast<T *>(P.get())) {
        return C;
      }
    }
    return nullptr;
  }

  // Notes an access that nothing decodes, or a store the write protection dropped.
  void ReportUnmappedAccess(uint64_t Address, unsigned Bytes, bool Write);

 private:
  void LoadDriver();
  void CheckEndOfBoot();

  BoardDescription Description;
  std::unique_ptr<HeldBoardPlan> Plan_;
  std::vector<uint8_t> PlanFile;
  models::BoardPlan FilePlan{};
  std::unique_ptr<models::BoardModels> Models_;
  PhysicalMemory Memory_;
  IoSpace Io_;
  PciBus Pci_;
  std::unique_ptr<Firmware> Fw_;
  PCD_PROTOCOL Pcd{};
  EFI_HANDLE Image = nullptr;
  bool EntryDone = false;
  EFI_STATUS EntryResult = EFI_SUCCESS;
  std::vector<std::unique_ptr<BoardComponent>> Parts;  // the milestone protocols' interfaces are never used
};

}  // namespace sim
