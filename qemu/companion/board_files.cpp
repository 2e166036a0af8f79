// Reads QEMU's firmware-configuration files through its I/O ports (QEMU's docs/specs/fw_cfg.rst:
// the selector port 0x510, 16 bits; the data port 0x511, one byte a read, the offset advancing;
// selector 0 reads the signature "QEMU", selector 0x19 the file directory, big-endian).
#include "qemu/companion/board_files.h"

#include "qemu/firmware/port_io.h"

namespace companion {
namespace {

using fwside::FileProtocol;

constexpr UINT16 FwCfgSelectorPort = 0x510;
constexpr UINT16 FwCfgDataPort = 0x511;
constexpr UINT16 FwCfgSignatureSelector = 0x0000;
constexpr UINT16 FwCfgFileDirectorySelector = 0x0019;
constexpr UINTN FwCfgFileNameSize = 56;  // each directory entry: size (4), select (2), reserved (2), name
const char BoardPrefix[] = "opt/board/";

VOID Select(UINT16 Selector) { fwside::OutWord(FwCfgSelectorPort, Selector); }

UINT32 ReadBigEndian(UINTN Bytes) {
  UINT32 V = 0;
  for (UINTN I = 0; I < Bytes; ++I) {
    V = (V << 8) | fwside::InByte(FwCfgDataPort);
  }
  return V;
}

bool DevicePresent() {
  Select(FwCfgSignatureSelector);
  const char Signature[] = "QEMU";
  for (UINTN I = 0; I < 4; ++I) {
    if (fwside::InByte(FwCfgDataPort) != static_cast<UINT8>(Signature[I])) {
      return false;
    }
  }
  return true;
}

// Finds the directory entry named BoardPrefix + Name (Name in UCS-2, a leading '\' skipped).
bool FindFile(const CHAR16 *Name, UINT16 *Selector, UINT32 *Size) {
  if (*Name == u'\\') {
    ++Name;
  }
  char Wanted[FwCfgFileNameSize] = {};
  UINTN Length = 0;
  for (; BoardPrefix[Length] != '\0'; ++Length) {
    Wanted[Length] = BoardPrefix[Length];
  }
  for (; *Name != 0; ++Name) {
    if (Length + 1 >= FwCfgFileNameSize || *Name > 0x7E) {
      return false;
    }
    Wanted[Length++] = static_cast<char>(*Name);
  }
  Select(FwCfgFileDirectorySelector);
  UINT32 Count = ReadBigEndian(4);
  for (UINT32 F = 0; F < Count; ++F) {
    UINT32 EntrySize = ReadBigEndian(4);
    UINT16 EntrySelector = static_cast<UINT16>(ReadBigEndian(2));
    (void)ReadBigEndian(2);
    bool Same = true;
    for (UINTN I = 0; I < FwCfgFileNameSize; ++I) {
      UINT8 Byte = fwside::InByte(FwCfgDataPort);  // every byte is read: the port only advances
      Same = Same && Byte == static_cast<UINT8>(Wanted[I]);
    }
    if (Same) {
      *Selector = EntrySelector;
      *Size = EntrySize;
      return true;
    }
  }
  return false;
}

// One open file: the next Read copies from Offset on (the data port cannot seek, so each Read
// selects the file again and skips what was read).
struct BoardFile {
  FileProtocol Interface;
  UINT16 Selector;
  UINT32 Size;
  UINT32 Offset;
};

BoardFile Files[4];

EFI_STATUS EFIAPI CloseFile(FileProtocol *This) {
  reinterpret_cast<BoardFile *>(This)->Selector = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DeleteFile(FileProtocol *This) { return EFI_WRITE_PROTECTED; }

EFI_STATUS EFIAPI ReadFile(FileProtocol *This, UINTN *BufferSize, VOID *Buffer) {
  auto *File = reinterpret_cast<BoardFile *>(This);
  if (File->Selector == 0 || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Left = File->Size - File->Offset;
  UINTN Count = *BufferSize < Left ? *BufferSize : Left;
  Select(File->Selector);
  for (UINT32 I = 0; I < File->Offset; ++I) {
    (void)fwside::InByte(FwCfgDataPort);
  }
  auto *Out = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Count; ++I) {
    Out[I] = fwside::InByte(FwCfgDataPort);
  }
  File->Offset += static_cast<UINT32>(Count);
  *BufferSize = Count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenFile(FileProtocol *This, FileProtocol **NewHandle, const CHAR16 *FileName, UINT64 OpenMode,
                           UINT64 Attributes) {
  if (NewHandle == nullptr || FileName == nullptr || OpenMode != fwside::FileModeRead) {
    return EFI_INVALID_PARAMETER;
  }
  UINT16 Selector = 0;
  UINT32 Size = 0;
  if (!FindFile(FileName, &Selector, &Size)) {
    return EFI_NOT_FOUND;
  }
  for (BoardFile &F : Files) {
    if (F.Selector == 0) {
      F = {{0x00010000, OpenFile, CloseFile, DeleteFile, ReadFile}, Selector, Size, 0};
      *NewHandle = &F.Interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

// The root directory itself is only opened from, never read.
EFI_STATUS EFIAPI CloseRoot(FileProtocol *This) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI ReadRoot(FileProtocol *This, UINTN *BufferSize, VOID *Buffer) { return EFI_UNSUPPORTED; }

FileProtocol Root = {0x00010000, OpenFile, CloseRoot, DeleteFile, ReadRoot};

}  // namespace

FileProtocol *OpenBoardFiles() { return DevicePresent() ? &Root : nullptr; }

}  // namespace companion
