// The platform services table behind PlatformServicesProtocol: InvokeService returns the board's
// status and is recorded with its 16 request bytes and its flag; a call of any of the fourteen
// members before it is reported to the environment as a member that is never called.
#pragma once

#include "driver/platform/platform_services_protocol.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

// Board-file section "platform_services".
struct PlatformServicesPlan {
  bool Present;
  EFI_STATUS InvokeServiceStatus;
};

inline constexpr Field PlatformServicesFields[] = {
    FlagField("present", offsetof(PlatformServicesPlan, Present), true, "the platform services interface is installed"),
    StatusField("invoke_service_status", offsetof(PlatformServicesPlan, InvokeServiceStatus), EFI_SUCCESS,
                "what InvokeService returns"),
};
inline constexpr FieldTable PlatformServicesTable =
    TableOf(sizeof(PlatformServicesPlan), PlatformServicesFields, "the platform services interface");
static_assert(WellFormed(PlatformServicesTable));

struct ServiceCallRecord {
  bool HasRequest;
  UINT8 Request[sizeof(ServiceRequest)];
  BOOLEAN Flag;
  EFI_STATUS Status;
};

class PlatformServices {
 public:
  VOID Install(const PlatformServicesPlan &Plan);

  bool Installed() const { return InstallDone; }
  EFI_STATUS InstallStatus() const { return InstallResult; }
  const Records<ServiceCallRecord, 16> &Calls() const { return Log; }
  UINTN UncalledMemberCalls() const { return Uncalled; }

 private:
  static EFI_STATUS EFIAPI InvokeService(ServiceRequest *Request, BOOLEAN Flag);
  template <UINTN Member> static EFI_STATUS EFIAPI UncalledMember();

  PlatformServicesProtocol Protocol{};
  PlatformServicesPlan Plan{};
  bool InstallDone = false;
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
  Records<ServiceCallRecord, 16> Log;
  UINTN Uncalled = 0;
};

}  // namespace models
