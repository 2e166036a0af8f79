// FindOpRegion: a scan for a region's NameSeg with the DefOpRegion opcode in front of it.
#include "driver/acpi/op_region_search.h"

// ACPI 6.4, 20.2: the encodings in front of a region's name.
constexpr UINT8 AmlExtOpPrefix = 0x5B;
constexpr UINT8 AmlOpRegionOp = 0x80;
constexpr UINT8 AmlRootChar = 0x5C;
constexpr UINT8 AmlParentPrefixChar = 0x5E;
// ACPI 6.4, 20.2.2: a NameSeg is four characters, short names padded with '_'.
constexpr UINTN AmlNameSegLength = 4;
constexpr CHAR8 AmlNamePad = '_';

EFI_STATUS FindOpRegion(const UINT8 *Body, UINTN BodyLength, const CHAR8 *Name, UINT32 ArgumentLength,
                        OpRegionMatch *Match) {
  UINT8 Key[AmlNameSegLength] = {AmlNamePad, AmlNamePad, AmlNamePad, AmlNamePad};
  for (UINTN I = 0; I < AmlNameSegLength && Name[I] != 0; ++I) {
    Key[I] = static_cast<UINT8>(Name[I]);
  }
  const UINT8 *const End = Body + BodyLength;
  const UINT8 *Start = Body;
  while (static_cast<UINTN>(End - Start) >= AmlNameSegLength) {
    const UINT8 *P = Start;
    for (; static_cast<UINTN>(End - P) >= AmlNameSegLength; ++P) {
      if (P[0] == Key[0] && P[1] == Key[1] && P[2] == Key[2] && P[3] == Key[3]) {
        break;
      }
    }
    if (static_cast<UINTN>(End - P) < AmlNameSegLength) {
      return EFI_NOT_FOUND;
    }
    const UINT8 *N = P[-1] == AmlRootChar || P[-1] == AmlParentPrefixChar ? P - 1 : P;
    if (N[-2] == AmlExtOpPrefix && N[-1] == AmlOpRegionOp) {
      Match->Opcode = N - 2;
      Match->NameString = N;
      Match->Arguments = P + AmlNameSegLength;
      Match->ArgumentLength = ArgumentLength;
      Match->Reserved = 0;
      return EFI_SUCCESS;
    }
    Start = P + AmlNameSegLength;
  }
  return EFI_NOT_FOUND;
}
