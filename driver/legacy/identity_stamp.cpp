// The legacy identity stamp: writes the project identifier into the "$BV#" record with its check
// byte, the 16-byte identity record after the image signature, and the 19-byte project name field,
// all through the F-segment window of LegacyServicesProtocol. Every value is fixed by the build, so
// a repeated run stores the same bytes.
#include "driver/legacy/identity_stamp.h"

#include "driver/legacy/legacy_image.h"
#include "driver/legacy/legacy_services.h"
#include "project_identity.h"

// The places written are platform/legacy_image_layout.h's.
// The check byte is this constant minus the identifier's byte sum; it depends on nothing else.
constexpr UINT8 BvRecordCheckBase = 0x16;

// LegacyIdentityRecord: the 16-bit tag, then the record's other 14 bytes.
constexpr UINT16 LegacyIdentityRecordTag = 0x0619;
constexpr UINTN LegacyIdentityTailLength = LegacyIdentityRecordLength - 2;
static_assert(ProjectNameLength < ProjectNameFieldLength, "ProjectName must leave room for its NUL");

static_assert(ProjectIdentifierStored[0] == '"' && ProjectIdentifierStored[4] == '"' && ProjectIdentifierStored[5] == 0);

constexpr UINT8 BvRecordCheckByte(UINT8 C1, UINT8 C2, UINT8 C3) {
  return static_cast<UINT8>(BvRecordCheckBase - (C1 + C2 + C3));
}
static_assert(BvRecordCheckByte('K', '5', '2') == 0x64);

VOID StampLegacyIdentity(EFI_EVENT Event, VOID *Context) {
  const UINT8 C1 = ProjectIdentifierStored[1];
  const UINT8 C2 = ProjectIdentifierStored[2];
  const UINT8 C3 = ProjectIdentifierStored[3];
  const UINT8 IdentityTail[LegacyIdentityTailLength] = {C1, C2, C3, 0xFE, 0x00, 0x02, 0x00, 0x00, 0xE1, 0, 0, 0, 0, 0};

  if (!LegacyImagePresent()) {
    return;
  }
  LegacyServicesProtocol *Services = LocateLegacyServices();
  if (Services == nullptr) {
    return;
  }
  OpenFSegment(Services);

  if (PhysRead32(BvRecordSignatureAddress) == BvRecordSignature) {
    PhysWrite8(BvRecordIdentifierAddress, C1);
    PhysWrite8(BvRecordIdentifierAddress + 1, C2);
    PhysWrite8(BvRecordIdentifierAddress + 2, C3);
    PhysWrite8(BvRecordCheckAddress, BvRecordCheckByte(C1, C2, C3));
  }
  for (UINTN I = 0; I < LegacyIdentityTailLength; ++I) {
    PhysWrite8(LegacyIdentityRecordAddress + 2 + I, IdentityTail[I]);
  }
  PhysWrite16(LegacyIdentityRecordAddress, LegacyIdentityRecordTag);
  for (UINTN I = 0; I < ProjectNameFieldLength; ++I) {
    PhysWrite8(ProjectNameFieldAddress + I, I < ProjectNameLength ? ProjectName[I] : 0);
  }

  CloseFSegment(Services);
}
