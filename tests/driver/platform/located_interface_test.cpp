// Every interface the driver calls through: when LocateProtocol succeeds but hands back a null
// interface, the boot goes exactly as when the interface is not installed at all, and nothing is
// called through the null pointer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/legacy_services_protocol.h"
#include "driver/platform/pcd_protocol.h"
#include "driver/platform/platform_services_protocol.h"
#include "driver/platform/platform_slot_protocol.h"
#include "driver/platform/rendezvous_peer_protocol.h"
#include "driver/platform/token_access_protocol.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {
namespace {

struct Case {
  const char *Name;
  EFI_GUID Guid;
  void (*Absent)(BoardDescription &);  // leaves the board's own interface out
};

const Case Cases[] = {
    {"legacy BIOS", EfiLegacyBiosProtocolGuid, [](BoardDescription &B) { B.Legacy.LegacyBiosPresent = false; }},
    {"legacy services", LegacyServicesProtocolGuid, [](BoardDescription &B) { B.Legacy.ServicesPresent = false; }},
    {"ACPI support", EfiAcpiSupportProtocolGuid,
     [](BoardDescription &B) { B.AcpiSetup.Acpi.SupportProtocol = false; }},
    {"token store", TokenAccessProtocolGuid, [](BoardDescription &B) { B.AcpiSetup.Tokens.Present = false; }},
    {"platform services", PlatformServicesProtocolGuid,
     [](BoardDescription &B) { B.AcpiSetup.PlatformServices.Present = false; }},
    {"configuration database", PcdProtocolGuid, [](BoardDescription &B) { B.PcdPresent = false; }},
    {"slot table", PlatformSlotProtocolGuid, [](BoardDescription &B) { B.Devices.Slots.Table.Present = false; }},
    {"rendezvous peer", RendezvousPeerProtocolGuid, [](BoardDescription &B) { B.Devices.Peer.Present = false; }},
};

struct Boot {
  std::vector<std::string> Steps;  // calls, accesses and notifications, in order
  std::vector<EFI_STATUS> Lookups;  // what LocateProtocol returned for the case's GUID
  std::vector<std::string> Violations;
};

// What the driver did, without raw arguments (stack and pool addresses), event numbers and the
// status of the case's own look-up, which is the one thing that differs.
Boot BootWith(const Case &C, bool InstallNull) {
  BoardDescription B = ReferenceBoard();
  B.Script = StandardBootScript();
  C.Absent(B);
  Simulator S(B);
  if (InstallNull) {
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(S.Fw().InstallProtocolInterface(&Handle, C.Guid, nullptr), EFI_SUCCESS) << C.Name;
  }
  S.Boot();
  Boot Out;
  for (const TraceRecord &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Call && R.Name == "LocateProtocol" && GuidEquals(R.Guid, C.Guid)) {
      Out.Lookups.push_back(R.Status);
      Out.Steps.push_back("LocateProtocol " + GuidName(C.Guid));
    } else if (R.What == TraceRecord::Kind::Call) {
      Out.Steps.push_back(R.Name + " " + StatusName(R.Status));
    } else if (R.What == TraceRecord::Kind::Notify) {
      // By its function: event numbers differ, as the null interface's handle took one.
      Out.Steps.push_back("notify " + std::to_string(R.Args.at(2)));
    } else {
      Out.Steps.push_back(FormatRecord(R));
    }
  }
  for (const Violation &V : S.Fw().Violations) {
    Out.Violations.push_back(V.Kind + ": " + V.Message);
  }
  return Out;
}

TEST(LocatedInterface, ASuccessWithANullInterfaceGoesAsAnAbsentInterface) {
  for (const Case &C : Cases) {
    Boot Absent = BootWith(C, false);
    Boot Null = BootWith(C, true);
    ASSERT_THAT(Absent.Lookups, ::testing::Each(EFI_NOT_FOUND)) << C.Name;
    ASSERT_THAT(Null.Lookups, ::testing::Each(EFI_SUCCESS)) << C.Name;
    ASSERT_FALSE(Null.Lookups.empty()) << C.Name << ": the driver never looks the interface up";
    EXPECT_EQ(Null.Steps, Absent.Steps) << C.Name;
    EXPECT_EQ(Null.Violations, Absent.Violations) << C.Name;
  }
}

}  // namespace
}  // namespace sim
