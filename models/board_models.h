// Every model of the board, one per interface the board provides; the environment holds one set
// for the board now running (env::Models()).
#pragma once

#include "models/acpi_support.h"
#include "models/legacy_bios.h"
#include "models/legacy_services.h"
#include "models/platform_services.h"
#include "models/token_store.h"

namespace models {

struct BoardModels {
  LegacyBios Bios;
  LegacyServices Legacy;
  AcpiSupport Acpi;
  TokenStore Tokens;
  PlatformServices Services;
};

}  // namespace models
