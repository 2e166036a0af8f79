// Every model of the board, one per interface the board provides; the environment holds one set
// for the board now running (env::Models()).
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

struct BoardModels {
  LegacyBios Bios;
  LegacyServices Legacy;
  AcpiSupport Acpi;
  TokenStore Tokens;
  PlatformServices Services;
  SlotTable Slots;
  ControllerReadiness Readiness;
  RendezvousPeer Peer;
  LegacyPlatformLink Link;
  StorageReadyGroup Group;
  DeviceRecords Records;
};

}  // namespace models
