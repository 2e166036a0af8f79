// The host build's access backend: the host library's access primitives forward each access to
// the backend installed here, so the driver links no machine of its own. The simulator installs
// its machine while it exists; anything else on the host may install its own.
#pragma once

#include "driver/platform/uefi_base.h"

// One access of Bytes (1, 2, 4 or 8) bytes, as the primitive of that width asked for it.
struct HostAccessBackend {
  UINT32 (*PortIn)(UINT16 Port, unsigned Bytes);
  void (*PortOut)(UINT16 Port, unsigned Bytes, UINT32 Value);
  UINT64 (*Load)(UINT64 Address, unsigned Bytes);
  void (*Store)(UINT64 Address, unsigned Bytes, UINT64 Value);
};

// Installs Backend (nullptr: none) and returns the one it replaces. An access made while none
// is installed stops the program: there is no machine to give it to.
const HostAccessBackend *InstallHostAccessBackend(const HostAccessBackend *Backend);
