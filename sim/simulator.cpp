#include "sim/simulator.h"

#include "report/members.h"

#include <cstring>
#include <stdexcept>

#include "driver/core/driver_entry.h"
#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "driver/platform/setup_variable.h"
#include "models/boot_script.h"
#include "models/plan_file.h"
#include "sim/board/board_plan.h"
#include "sim/efi_names.h"
#include "sim/machine_access.h"

// Bounds of the driver's mutable state, provided by the linker for the section of that name.
extern "C" char __start_drvstate[];
extern "C" char __stop_drvstate[];

namespace sim {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the machine.
Simulator *ActiveSimulator = nullptr;

UINT64 EFIAPI PcdGet64(UINTN Token) {
  Simulator &S = Simulator::Active();
  TraceRecord R;
  R.Name = report::MemberName(report::MemberId::PcdGet64);
  R.Args = {Token};
  R.Detail = std::to_string(Token);
  R.Context = S.Fw().CodeContext;
  size_t Index = S.Log().Add(std::move(R));
  UINT64 Value = Token == 2 ? S.Board().PciExpressBase : 0;
  S.Log().At(Index).Value = Value;
  return Value;
}

}  // namespace

Simulator &Simulator::Active() {
  if (ActiveSimulator == nullptr) {
    throw std::logic_error("a hardware access was made outside a simulated boot");
  }
  return *ActiveSimulator;
}

Simulator::Simulator(BoardDescription Board)
    : Description(std::move(Board)),
      Plan_(MakeBoardPlan(Description)),
      PlanFile(PlanFileOf(Plan_->Plan)),
      Models_(std::make_unique<models::BoardModels>()) {
  if (ActiveSimulator != nullptr) {
    throw std::logic_error("only one simulated machine can exist at a time");
  }
  const char *PlanError = nullptr;
  if (!models::ReadPlanFile(PlanFile.data(), PlanFile.size(), &FilePlan, &PlanError)) {
    throw std::logic_error(std::string("the board's plan does not read back: ") + PlanError);
  }
  Memory_.MapRam(FSegmentBase, FSegmentSize, "legacy F segment");
  Memory_.SetWriteProtect(FSegmentBase, FSegmentSize, true);
  Memory_.MapRam(Description.RamBase, Description.RamSize, "system RAM");
  if (Description.PciExpressBase != 0) {
    Memory_.MapDevice(Description.PciExpressBase, 256ull << 20, "PCI Express enhanced configuration", &Pci_);
  }
  Memory_.OnDroppedStore = [this](uint64_t Address, unsigned Bytes, uint64_t Value) {
    Fw_->AddViolation("fseg-store", "store of " + std::to_string(Bytes) + " byte(s) " + HexValue(Value) + " at " +
                                        HexValue(Address) + " outside an open legacy-region window (dropped)");
  };
  Io_.Claim(0xCF8, 0xCFF, &Pci_);
  Fw_ = std::make_unique<Firmware>(Memory_, Description.RamBase, Description.RamSize, Description.Firmware);
  for (const auto &Rule : Description.Faults) {
    Fw_->Faults.Add(Rule);
  }
  for (const auto &D : Description.Pci) {
    PciFunction &F = Pci_.Add(D.Location);
    auto Put = [&F](uint16_t Reg, uint32_t Value, unsigned Bytes) {
      for (unsigned I = 0; I < Bytes; ++I) {
        F.Config[Reg + I] = static_cast<uint8_t>(Value >> (8 * I));
      }
    };
    Put(0x00, D.VendorId, 2);
    Put(0x02, D.DeviceId, 2);
    Put(0x04, D.Command, 2);
    Put(0x08, D.Revision | D.ClassCode << 8, 4);
    Put(0x0E, D.HeaderType, 1);
    for (size_t I = 0; I < D.Bars.size(); ++I) {
      Put(static_cast<uint16_t>(0x10 + 4 * I), D.Bars[I], 4);
    }
    for (const auto &[Reg, Value] : D.Bytes) {
      F.Config[Reg] = Value;
    }
  }
  if (Description.Setup) {
    Fw_->StoreVariable(u"Setup", SetupVariableGuid,
                       EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                       *Description.Setup);
  }
  Pcd.Get64 = PcdGet64;
  ActiveSimulator = this;
  SetActiveFirmware(Fw_.get());
  (void)InstallHostAccessBackend(&SimulatedMachineAccess);
  if (Description.PcdPresent) {
    EFI_HANDLE H = nullptr;
    (void)Fw_->InstallProtocolInterface(&H, PcdProtocolGuid, &Pcd);
  }
  (void)Fw_->InstallProtocolInterface(&Image, LoadedImageProtocolGuid, nullptr);
  try {
    Parts = MakeComponents(Description);
    for (const auto &P : Parts) {
      P->Attach(*this);
    }
  } catch (...) {
    // A board that cannot be built (tables larger than its RAM, say) leaves no machine behind,
    // so that the next simulator in this process can start.
    (void)InstallHostAccessBackend(nullptr);
    SetActiveFirmware(nullptr);
    ActiveSimulator = nullptr;
    throw;
  }
}

Simulator::~Simulator() {
  (void)InstallHostAccessBackend(nullptr);
  SetActiveFirmware(nullptr);
  ActiveSimulator = nullptr;
}

void Simulator::LoadDriver() {
  // A freshly loaded image: every mutable global at its load-time value, zero.
  std::memset(__start_drvstate, 0, static_cast<size_t>(__stop_drvstate - __start_drvstate));
}

void Simulator::Boot() {
  for (const auto &Step : Description.Script) {
    RunStep(Step);
  }
  CheckEndOfBoot();
}

void Simulator::RunStep(const ScriptStep &Step) {
  models::ScriptStepPlan Plan{};
  // Name needs room for the terminating zero, which the copy below includes.
  if (Step.Step.size() >= sizeof Plan.Name) {
    throw std::invalid_argument("no script step is named \"" + Step.Step + "\"");
  }
  std::memcpy(Plan.Name, Step.Step.c_str(), Step.Step.size() + 1);
  Plan.Count = Step.Count;
  Plan.Tpl = Step.Tpl;
  Plan.Argument = Step.Argument;
  models::RunScriptStep(Plan);
}

void Simulator::NoteStep(const std::string &Name, uint64_t Count, EFI_TPL Tpl) {
  TraceRecord R;
  R.What = TraceRecord::Kind::Step;
  R.Name = Name;
  // Count 3 at TPL 8 gives "x3 at TPL 8"; a single run at application level has no detail.
  if (Count != 1) {
    R.Detail = "x" + std::to_string(Count);
  }
  if (Tpl != TPL_APPLICATION) {
    R.Detail += (R.Detail.empty() ? "" : " ") + std::string("at TPL ") + std::to_string(Tpl);
  }
  Log().Add(R);
  StepsRun.push_back(Name);
  // Steps count from 1, which is also how ObserveCalls numbers them from the Step records.
  Fw_->StepOrdinal = StepsRun.size();
}

void Simulator::StartDriver() {
  if (EntryDone) {
    Fw_->AddViolation("script", "the driver's entry point runs only once");
    return;
  }
  LoadDriver();
  EntryDone = true;
  Fw_->CodeContext = "DriverEntry";
  Fw_->CodeTrigger = "entry point";
  EntryResult = Fw_->RunAs(ImageOwner::Driver, [&] { return DriverEntry(Image, Fw_->SystemTable()); });
  Fw_->CodeContext.clear();
  Fw_->CodeTrigger.clear();
  if (Fw_->CurrentTpl() != TPL_APPLICATION) {
    Fw_->AddViolation("tpl", "the entry point returned at TPL " + std::to_string(Fw_->CurrentTpl()));
  }
  if (EFI_ERROR(EntryResult)) {
    Fw_->UnloadDriver();
  }
}

void Simulator::RunHooks(uint64_t Argument) {
  VOID *Interface = nullptr;
  if (Fw_->LocateProtocol(&HookInterfaceGuid, nullptr, &Interface) != EFI_SUCCESS) {
    return;
  }
  auto *Hooks = static_cast<HookInterfaceRecord *>(Interface);
  if (Fw_->DriverIsUnloaded()) {
    Fw_->AddViolation("unloaded-call", "RunHooks would call into the unloaded driver image");
    return;
  }
  Fw_->CodeContext = "RunInterfaceHooks";
  Fw_->CodeTrigger = "RunHooks";
  Fw_->RunAs(ImageOwner::Driver, [&] {
    Hooks->RunHooks(Argument);
    return 0;
  });
  Fw_->CodeContext.clear();
  Fw_->CodeTrigger.clear();
}

void Simulator::ReportUnmappedAccess(uint64_t Address, unsigned Bytes, bool Write) {
  Fw_->AddViolation("unmapped-access", std::string(Write ? "store" : "load") + " of " + std::to_string(Bytes) +
                                           " byte(s) at " + HexValue(Address) + ", which nothing decodes");
}

void Simulator::CheckEndOfBoot() {
  // The components go first, so the TPL check also sees a level they leave raised.
  for (const auto &P : Parts) {
    P->EndOfBoot(*this);
  }
  if (Fw_->CurrentTpl() != TPL_APPLICATION) {
    Fw_->AddViolation("tpl", "the boot ended at TPL " + std::to_string(Fw_->CurrentTpl()));
  }
}

}  // namespace sim
