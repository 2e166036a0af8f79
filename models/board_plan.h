// The board plan: what the board holds, as plain records the models take; variable-length parts
// (images, paths, tables) are pointers into bytes the plan's holder keeps. The simulator makes it
// from the board file (sim/board/board_plan.cpp); each record is declared next to its model.
#pragma once

#include "models/acpi_support.h"
#include "models/controller_readiness.h"
#include "models/device_records.h"
#include "models/legacy_bios.h"
#include "models/legacy_platform_link.h"
#include "models/legacy_services.h"
#include "models/platform_services.h"
#include "models/rendezvous_peer.h"
#include "models/slot_table.h"
#include "models/storage_ready_group.h"
#include "models/token_store.h"

namespace models {

struct BoardPlan {
  LegacyBiosPlan Bios;
  LegacyServicesPlan Legacy;
  AcpiPlan Acpi;
  TokenStorePlan Tokens;
  PlatformServicesPlan Services;
  SlotTablePlan Slots;
  ControllerReadinessPlan Readiness;
  RendezvousPeerPlan Peer;
  LegacyPlatformLinkPlan Link;
  StorageReadyGroupPlan Group;
  DeviceRecordsPlan Records;
};

}  // namespace models
