// What the board gives the DSDT patch, the LAN address capture and the ready-to-boot options: its
// ACPI tables, its onboard LAN controller, its token store and its platform services. The defaults
// are the reference board's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/platform/uefi_base.h"
#include "models/platform_services.h"
#include "models/token_store.h"

namespace sim {

// The reference DSDT, compiled from boards/acpi/reference.asl by the build.
const std::vector<uint8_t> &ReferenceDsdt();

struct AcpiBoard {
  bool SupportProtocol = true;  // the ACPI support protocol is installed
  // Tables served by GetAcpiTable, by index: "FACP" is the FADT, "DSDT" the DSDT, any other
  // signature a table of just a header.
  std::vector<std::string> Tables = {"APIC", "FACP", "HPET", "MCFG", "DSDT"};
  std::string DsdtFile;  // as the board file names it; empty for the built-in reference DSDT
  std::vector<uint8_t> Dsdt = ReferenceDsdt();
  std::optional<uint32_t> FadtDsdtField;  // 0 here gives the FADT a Dsdt field of 0
  // The FADT's header Length, when the board serves a short one (36 to 276). The table's bytes past
  // that Length stay as a whole FADT's would be, its Dsdt field at 40 among them, so a read past the
  // end finds the DSDT's address rather than zeros.
  std::optional<uint32_t> FadtLength;
};

// The onboard LAN controller's function. Its scalar values and their defaults are described once,
// by OnboardLanTable; the station address, given in several notations, is read apart.
struct OnboardLanBoard {
  bool Present;  // a function at 0:19.0
  uint16_t VendorId;
  uint16_t DeviceId;
  uint32_t ClassCode;  // base class << 16 | sub-class << 8 | programming interface
  uint8_t Revision;
  uint16_t Command;
  uint32_t Bar0;  // 32-bit, non-prefetchable memory
  uint32_t Bar1;  // the upper half when BAR0 is a 64-bit memory BAR
  uint32_t WindowSize;
  std::array<uint8_t, 6> StationAddress = {0x02, 0xB0, 0xA7, 0x19, 0x5C, 0x3E};
};

// The station address lies at 0x40 of the register window, which must hold it.
constexpr uint64_t OnboardLanStationAddressOffset = 0x40;
inline constexpr models::Field OnboardLanFields[] = {
    models::FlagField("present", offsetof(OnboardLanBoard, Present), true, "the onboard LAN controller is at 00:19.0"),
    models::UnsignedField("vendor_id", offsetof(OnboardLanBoard, VendorId), 2, 0, 0xFFFF, 0x8086, ""),
    models::UnsignedField("device_id", offsetof(OnboardLanBoard, DeviceId), 2, 0, 0xFFFF, 0x10D3, ""),
    models::UnsignedField("class_code", offsetof(OnboardLanBoard, ClassCode), 4, 0, 0xFFFFFF, 0x020000, ""),
    models::UnsignedField("revision", offsetof(OnboardLanBoard, Revision), 1, 0, 0xFF, 0, "", models::FieldDecimal),
    models::UnsignedField("command", offsetof(OnboardLanBoard, Command), 2, 0, 0xFFFF, 0, ""),
    models::UnsignedField("bar0", offsetof(OnboardLanBoard, Bar0), 4, 0, 0xFFFFFFFF, 0xFE000000, ""),
    models::UnsignedField("bar1", offsetof(OnboardLanBoard, Bar1), 4, 0, 0xFFFFFFFF, 0,
                          "the upper half of a 64-bit BAR0"),
    models::UnsignedField("window_size", offsetof(OnboardLanBoard, WindowSize), 4,
                          OnboardLanStationAddressOffset + 6, 0x1000000, 0x20000,
                          "the register window's size"),
};
inline constexpr models::FieldTable OnboardLanTable =
    models::TableOf(sizeof(OnboardLanBoard), OnboardLanFields, "the onboard LAN controller");
static_assert(models::WellFormed(OnboardLanTable));

// The board's tokens as the token store's plan holds them: Values by number, in the order of their
// numbers, each readable unless Unreadable names it (a name of no token changes nothing). Refuses
// (std::invalid_argument) more tokens than the store holds and a value of no byte or more than a
// token holds: the one place a board's token count is checked before its plan is written.
models::TokenStorePlan TokenStoreOf(const std::map<uint32_t, std::vector<uint8_t>> &Values,
                                    const std::set<uint32_t> &Unreadable = {}, bool Present = true);

struct AcpiSetupBoard {
  AcpiBoard Acpi;
  OnboardLanBoard OnboardLan = models::Defaulted<OnboardLanBoard>(OnboardLanTable);
  models::TokenStorePlan Tokens = TokenStoreOf({{0x2482, {0x00}}, {0x661, {0x02}}});
  models::PlatformServicesPlan PlatformServices =
      models::Defaulted<models::PlatformServicesPlan>(models::PlatformServicesTable);
};

}  // namespace sim
