// The legacy platform link: the interface that the legacy BIOS instance's member at 0x68 points
// to, whose PlatformHandleQuery names the controller to connect after the rendezvous. The query
// names a PCI function's handle, names none, fails, or replaces the caller's buffer pointer
// instead of filling the slot it designates, as the board says.
#pragma once

#include "driver/platform/legacy_platform_link.h"
#include "models/board_env.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

enum class HandleQuery : UINT8 { Names, None, Fails, ReplacesPointer };

// Board-file section "devices.legacy_platform_link".
struct LegacyPlatformLinkPlan {
  bool Link;  // LegacyPlatformLink is set in the legacy BIOS instance
  HandleQuery Query;
  PciAddress Handle;  // the function whose handle the query names
  EFI_STATUS FailStatus;
};

inline constexpr const char *HandleQueryNames[] = {"names", "none", "fails", "replaces-pointer"};

inline constexpr Field LegacyPlatformLinkFields[] = {
    FlagField("link", offsetof(LegacyPlatformLinkPlan, Link), true, "LegacyPlatformLink is set"),
    ChoiceField("query", offsetof(LegacyPlatformLinkPlan, Query), HandleQueryNames,
                static_cast<UINT8>(HandleQuery::Names), "what PlatformHandleQuery does"),
    LocationField("handle", offsetof(LegacyPlatformLinkPlan, Handle), FieldOfBoard, LocationValue(0, 0x1F, 2),
                  "the function whose handle the query names"),
    StatusField("status", offsetof(LegacyPlatformLinkPlan, FailStatus), EFI_NOT_FOUND, "what a failing query returns",
                FieldErrorOnly),
};
inline constexpr FieldTable LegacyPlatformLinkTable = TableOf(sizeof(LegacyPlatformLinkPlan), LegacyPlatformLinkFields);
static_assert(WellFormed(LegacyPlatformLinkTable));

struct HandleQueryRecord {
  UINT64 Mode, Type;
  EFI_STATUS Status;
};

class LegacyPlatformLink {
 public:
  // Sets (or clears) the link in the legacy BIOS model's instance.
  VOID Install(const LegacyPlatformLinkPlan &Plan);
  const Records<HandleQueryRecord, 16> &Queries() const { return Log; }

 private:
  static EFI_STATUS EFIAPI PlatformHandleQuery(LEGACY_PLATFORM_LINK *This, UINT32 Mode, UINT16 Type,
                                               EFI_HANDLE **HandleBuffer, UINTN *HandleCount, VOID **AdditionalData);
  static EFI_STATUS EFIAPI UncalledMember();

  LEGACY_PLATFORM_LINK Link{};
  LegacyPlatformLinkPlan Plan{};
  EFI_HANDLE ReplacementSlot = nullptr;  // where the pointer-replacing variant keeps its answer
  Records<HandleQueryRecord, 16> Log;
};

}  // namespace models
