// The board models' environment inside real firmware (model_env.cpp): the one set of
// models and the boot services the models install their interfaces with.
#pragma once

#include "models/board_models.h"

namespace fwside {

models::BoardModels &ModelsOfTheBoard();
VOID SetModelBootServices(EFI_BOOT_SERVICES *Boot);
// Names the boot-script step now running, for the models that record it.
VOID SetCurrentStep(const char *Name);
// Calls of members the driver never calls, of every provided interface but the platform services.
UINTN UncalledMemberCalls();

}  // namespace fwside
