// The plan file read with the simulator's own reader (models/plan_file.h); see plan_reading.h.
#include "qemu/firmware/plan_reading.h"

#include "models/plan_file.h"
#include "qemu/firmware/recorder.h"

namespace fwside {
namespace {

constexpr UINTN PlanFileCapacity = 4u << 20;

}  // namespace

EFI_STATUS ReadWholeFile(EFI_BOOT_SERVICES *Boot, FileProtocol *Root, const CHAR16 *Name, UINTN Capacity,
                         UINT8 **Data, UINTN *Size) {
  FileProtocol *File = nullptr;
  EFI_STATUS Status = Root->Open(Root, &File, Name, FileModeRead, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Boot->AllocatePool(EfiLoaderData, Capacity, reinterpret_cast<VOID **>(Data));
  if (!EFI_ERROR(Status)) {
    *Size = Capacity;
    Status = File->Read(File, Size, *Data);
    if (!EFI_ERROR(Status) && *Size == Capacity) {
      Status = EFI_BAD_BUFFER_SIZE;  // a file that fills the buffer may be larger still
    }
  }
  (void)File->Close(File);
  return Status;
}

const char *LoadBoardPlan(EFI_BOOT_SERVICES *Boot, FileProtocol *Root, models::BoardPlan *Plan, UINTN *ErrorLine) {
  *ErrorLine = 0;
  UINT8 *File = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(ReadWholeFile(Boot, Root, u"\\plan.bin", PlanFileCapacity, &File, &Size))) {
    return "plan.bin cannot be read";
  }
  const char *Error = nullptr;
  if (!models::ReadPlanFile(File, Size, Plan, &Error)) {
    return Error;
  }
  for (UINTN I = 0; I < Plan->FaultCount; ++I) {
    const models::FaultRulePlan &F = Plan->Faults[I];
    MemberId Which = report::MemberNamed(F.Member);
    if (!Wraps(Which)) {
      *ErrorLine = I + 1;
      return "a fault names a service the harness does not wrap";
    }
    if (!AddFault(Which, F.Call, F.Status)) {
      return "too many faults";
    }
  }
  return nullptr;
}

}  // namespace fwside
