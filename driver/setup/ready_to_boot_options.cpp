// Ready-to-boot option adjustments: locates the token store, reads tokens 0x2482 and 0x661 and
// writes 0x661, reads "Setup", locates the platform services and calls InvokeService.
#include "driver/setup/ready_to_boot_options.h"

#include "driver/platform/located_interface.h"
#include "driver/platform/platform_services_protocol.h"
#include "driver/platform/token_access_protocol.h"
#include "driver/platform/setup_variable.h"

// The tokens, each a one-byte value. The presets decide what a read that stores nothing means:
// the gate token then counts as nonzero, the option token as 0.
constexpr UINTN GateToken = 0x2482;
constexpr UINT8 GateTokenPreset = 1;
constexpr UINTN OptionToken = 0x661;
constexpr UINT8 OptionTokenPreset = 0;
constexpr UINT8 OptionTokenReset = 2;  // the value that is turned into 0
constexpr UINTN TokenValueSize = 1;

VOID ApplyReadyToBootOptions(EFI_EVENT Event, VOID *Context) {
  auto *Tokens = LocateInterfaceAs<TokenAccessProtocol>(&TokenAccessProtocolGuid);
  if (Tokens == nullptr) {
    return;
  }
  EFI_GUID Namespace = TokenNamespaceGuid;
  UINT8 Value = GateTokenPreset;
  UINTN Size = TokenValueSize;
  (void)Tokens->GetTokenValue(Tokens, GateToken, &Namespace, &Size, &Value);
  if (Value != 0) {
    return;
  }
  Value = OptionTokenPreset;
  Size = TokenValueSize;
  (void)Tokens->GetTokenValue(Tokens, OptionToken, &Namespace, &Size, &Value);
  if (Value == OptionTokenReset) {
    Value = 0;
    (void)Tokens->SetTokenValue(Tokens, OptionToken, &Namespace, TokenValueSize, &Value);
  }

  SetupData Record;
  if (EFI_ERROR(ReadSetup(&Record)) || Record.Bytes[ReadyToBootOptionOffset] == 0) {
    return;
  }
  auto *Services = LocateInterfaceAs<PlatformServicesProtocol>(&PlatformServicesProtocolGuid);
  if (Services == nullptr) {
    return;
  }
  // Every byte of the request is 0, the alignment gaps included.
  ServiceRequest Request;
  auto *RequestBytes = reinterpret_cast<UINT8 *>(&Request);
  for (UINTN I = 0; I < sizeof(Request); ++I) {
    RequestBytes[I] = 0;
  }
  (void)Services->InvokeService(&Request, TRUE);
}
