// Names the images working on a handle: for each interface on it, OpenProtocolInformation (UEFI
// 2.10, 7.3.11) gives the agents that opened it; each agent's loaded image names its firmware file.
#include "qemu/companion/handle_agents.h"

#include "driver/platform/loaded_image_protocol.h"
#include "qemu/companion/boot_points.h"
#include "qemu/firmware/serial_writer.h"

namespace companion {
namespace {

using fwside::SerialWrite;

// UEFI 2.10, 7.3.11: what OpenProtocolInformation returns for each opening of an interface.
struct OpenProtocolEntry {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
// The firmware's array is walked with this type's stride, so its size must match the firmware's
// entry: two 8-byte handles and two 4-byte fields.
static_assert(sizeof(OpenProtocolEntry) == 24);

// Data1, Data2 and Data3 are integers, so shifts take their bytes from the most significant down;
// Data4 is already in printed order. A Data1 of 0x02CE967A thus prints as 02CE967A. The text is 32
// digits, 4 dashes and the terminator, which fill the 37 characters exactly.
VOID WriteGuid(const EFI_GUID &G) {
  static const char Digits[] = "0123456789ABCDEF";
  char Text[37];
  UINT8 Bytes[16] = {static_cast<UINT8>(G.Data1 >> 24), static_cast<UINT8>(G.Data1 >> 16),
                     static_cast<UINT8>(G.Data1 >> 8),  static_cast<UINT8>(G.Data1),
                     static_cast<UINT8>(G.Data2 >> 8),  static_cast<UINT8>(G.Data2),
                     static_cast<UINT8>(G.Data3 >> 8),  static_cast<UINT8>(G.Data3)};
  for (UINTN I = 0; I < 8; ++I) {
    Bytes[8 + I] = G.Data4[I];
  }
  UINTN At = 0;
  for (UINTN I = 0; I < 16; ++I) {
    if (I == 4 || I == 6 || I == 8 || I == 10) {
      Text[At++] = '-';
    }
    Text[At++] = Digits[Bytes[I] >> 4];
    Text[At++] = Digits[Bytes[I] & 0xF];
  }
  Text[At] = '\0';
  SerialWrite(Text);
}

constexpr UINTN AgentCapacity = 16;

}  // namespace

// Prints nothing when the handle's protocols cannot be listed. An agent that opened several
// interfaces is printed once.
VOID WriteHandleAgents(EFI_BOOT_SERVICES *Boot, EFI_HANDLE Handle) {
  EFI_GUID **Protocols = nullptr;
  UINTN ProtocolCount = 0;
  if (EFI_ERROR(Boot->ProtocolsPerHandle(Handle, &Protocols, &ProtocolCount))) {
    return;
  }
  EFI_HANDLE Seen[AgentCapacity];
  UINTN SeenCount = 0;
  for (UINTN P = 0; P < ProtocolCount; ++P) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Raw = nullptr;
    UINTN EntryCount = 0;
    // A failed query skips this interface alone; the others are still examined.
    if (EFI_ERROR(Boot->OpenProtocolInformation(Handle, Protocols[P], &Raw, &EntryCount))) {
      continue;
    }
    const auto *Entries = reinterpret_cast<const OpenProtocolEntry *>(Raw);
    for (UINTN E = 0; E < EntryCount; ++E) {
      EFI_HANDLE Agent = Entries[E].AgentHandle;
      bool Known = false;
      for (UINTN S = 0; S < SeenCount; ++S) {
        Known = Known || Seen[S] == Agent;
      }
      EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
      // The tests run in this order so that a known agent, or one found when Seen is full, costs
      // no protocol lookup. An agent without a loaded image is passed over and takes no place in
      // Seen.
      if (Known || SeenCount == AgentCapacity ||
          EFI_ERROR(Boot->HandleProtocol(Agent, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
        continue;
      }
      Seen[SeenCount++] = Agent;
      const EFI_GUID *File = FirmwareFileOf(Image->FilePath);
      // An image with no firmware-file node in its path prints nothing, though it stays in Seen
      // and counts towards the capacity.
      if (File != nullptr) {
        SerialWrite(" FvFile(");
        WriteGuid(*File);
        SerialWrite(")");
      }
    }
    (void)Boot->FreePool(Raw);
  }
  (void)Boot->FreePool(Protocols);
}

}  // namespace companion
