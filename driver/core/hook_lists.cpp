// The hook lists of this build, in call order, each terminated by a null entry.
// A feature joins the driver by adding its hook here; an empty list still has its event armed.
#include "driver/acpi/dsdt_region_patch.h"
#include "driver/acpi/shared_nvs_buffer.h"
#include "driver/core/hooks.h"
#include "driver/devices/nic_policy.h"
#include "driver/devices/slot_inventory.h"
#include "driver/devices/storage_rendezvous.h"
#include "driver/legacy/identity_stamp.h"
#include "driver/legacy/optical_drive_descriptor.h"
#include "driver/legacy/placeholder_removal.h"
#include "driver/setup/last_ssd_state.h"
#include "driver/setup/onboard_lan_address.h"
#include "driver/setup/ready_to_boot_options.h"

constexpr EntryHook EntryHooks[] = {
    AllocateSharedNvsBuffer,
    ArmSlotInventoryReport,
    ArmStorageRendezvous,
    ArmNicPolicy,
    nullptr,
};

constexpr EventHook LegacyBootHooks[] = {
    RemovePlaceholderBootEntries,
    MirrorLastSsdState,
    nullptr,
};

constexpr EventHook ReadyToBootHooks[] = {
    FillOpticalDriveDescriptor,
    ApplyReadyToBootOptions,
    nullptr,
};

constexpr EventHook MilestoneAHooks[] = {
    StampLegacyIdentity,
    PatchDsdtSharedRegion,
    CaptureOnboardLanAddress,
    nullptr,
};

constexpr EventHook MilestoneBHooks[] = {
    nullptr,
};

constexpr EventHook MilestoneCHooks[] = {
    nullptr,
};

constexpr InterfaceHook InterfaceHooks[] = {
    nullptr,
};
