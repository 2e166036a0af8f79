// The one vocabulary of members: every service and interface member whose calls the simulator's
// trace and the real-firmware recorder keep, one row each, grouped in one table per interface.
// A row gives the member's identifier, its name as traces, reports and board files spell it, what
// it returns, whether a board may inject a fault into it, and its call fields in the order the
// report shows them. The identifier is what code names a member by (MemberId::PeerQuery); the name
// is written only here, so a member added or renamed here is added or renamed everywhere.
#pragma once

#include "driver/platform/uefi_base.h"

namespace report {

// How the report shows one field of a call (ObservedCall). Arg is the raw argument it reads.
enum class FieldKind : UINT8 {
  None,            // no field (the rest of a row's fields)
  Pointer,         // Args[Arg]: "null" or "ptr"
  Decimal,         // Args[Arg] in decimal
  Hex,             // Args[Arg] in hex
  Flag,            // Args[Arg]: TRUE or FALSE
  InDecimal,       // what the in/out argument held on entry, in decimal
  InHex,           // the same, in hex
  Guid,            // the GUID copied at the call by name, NULL when none was
  GuidIfCopied,    // the same, left out when none was copied
  GroupGuid,       // Args[Arg] null: NULL; otherwise the copied GUID
  VariableName,    // the variable name copied at the call, quoted
  VariableData,    // the bytes copied at the call; the NVS page's address by name
  BytesIfCopied,   // the bytes copied at the call, left out when none were
  Function,        // Args[Arg]: "driver function" or "null"
  Event,           // Args[Arg]: the driver's event that handle names, by creation order
  BufferOrNvsPage, // Args[Arg]: "nvs page" when it is the NVS page, else "null" or "ptr"
  InterfacePairs,  // the GUID/interface pairs of InstallMultipleProtocolInterfaces
};

struct CallField {
  const char *Label;  // "Name" of "Name=value"; null for a bare value
  FieldKind Kind;
  UINT8 Arg;
};

// What a call hands back for the report: an EFI_STATUS, a value (Out), or nothing.
enum class Returns : UINT8 { Status, Value, Nothing };

// Whether a board's fault rule may name the member (it consults the fault plan).
enum class Fault : UINT8 { Injectable, NotInjectable };

enum class Interface : UINT8 {
  BootServices,
  RuntimeServices,
  Pcd,
  PciIo,
  LegacyServices,
  LegacyBios,
  AcpiSupport,
  TokenAccess,
  PlatformServices,
  RendezvousPeer,
  LegacyPlatformLink,
  Provided,  // any member of a provided interface that the driver never calls
};

constexpr UINTN CallFieldCapacity = 6;

struct Member {
  const char *Name;
  Interface Of;
  Returns Result;
  Fault Faults;
  CallField Fields[CallFieldCapacity];  // up to the first of kind None; none: not decoded
};

// The tables. Each row: M(Interface, Identifier, "Name", Returns, Fault, fields...), each field
// {Label, FieldKind, argument}. Members with no fields are served and traced but not decoded.
#define REPORT_BOOT_SERVICES(M)                                                                                    \
  M(BootServices, RaiseTPL, "RaiseTPL", Nothing, NotInjectable, {nullptr, Decimal, 0})                             \
  M(BootServices, RestoreTPL, "RestoreTPL", Nothing, NotInjectable, {nullptr, Decimal, 0})                         \
  M(BootServices, AllocatePages, "AllocatePages", Status, Injectable, {"Type", Decimal, 0},                        \
    {"MemoryType", Decimal, 1}, {"Pages", Decimal, 2}, {"*Memory(in)", InHex, 0})                                  \
  M(BootServices, FreePages, "FreePages", Status, Injectable)                                                      \
  M(BootServices, GetMemoryMap, "GetMemoryMap", Status, Injectable)                                                \
  M(BootServices, AllocatePool, "AllocatePool", Status, Injectable, {"PoolType", Decimal, 0}, {"Size", Decimal, 1}) \
  M(BootServices, FreePool, "FreePool", Status, Injectable, {"Buffer", Pointer, 0})                                \
  M(BootServices, CreateEvent, "CreateEvent", Status, Injectable, {"Type", Hex, 0}, {"NotifyTpl", Decimal, 1},     \
    {"Notify", Function, 2}, {"Context", Pointer, 3})                                                              \
  M(BootServices, SetTimer, "SetTimer", Status, Injectable)                                                        \
  M(BootServices, WaitForEvent, "WaitForEvent", Status, Injectable)                                                \
  M(BootServices, SignalEvent, "SignalEvent", Status, Injectable, {"Event", Event, 0})                             \
  M(BootServices, CloseEvent, "CloseEvent", Status, Injectable, {"Event", Event, 0})                               \
  M(BootServices, CheckEvent, "CheckEvent", Status, Injectable)                                                    \
  M(BootServices, InstallProtocolInterface, "InstallProtocolInterface", Status, Injectable)                        \
  M(BootServices, ReinstallProtocolInterface, "ReinstallProtocolInterface", Status, Injectable)                    \
  M(BootServices, UninstallProtocolInterface, "UninstallProtocolInterface", Status, Injectable)                    \
  M(BootServices, HandleProtocol, "HandleProtocol", Status, Injectable, {"Handle", Pointer, 0},                    \
    {nullptr, Guid, 1})                                                                                            \
  M(BootServices, RegisterProtocolNotify, "RegisterProtocolNotify", Status, Injectable, {nullptr, Guid, 0},        \
    {"Event", Event, 1})                                                                                           \
  M(BootServices, LocateHandle, "LocateHandle", Status, Injectable, {"SearchType", Decimal, 0},                    \
    {nullptr, Guid, 1}, {"SearchKey", Pointer, 2}, {"BufferSize(in)", InDecimal, 0})                               \
  M(BootServices, LocateDevicePath, "LocateDevicePath", Status, Injectable)                                        \
  M(BootServices, InstallConfigurationTable, "InstallConfigurationTable", Status, Injectable, {nullptr, Guid, 0},  \
    {"Table", Pointer, 1})                                                                                         \
  M(BootServices, LoadImage, "LoadImage", Status, Injectable)                                                      \
  M(BootServices, StartImage, "StartImage", Status, Injectable)                                                    \
  M(BootServices, Exit, "Exit", Status, Injectable)                                                                \
  M(BootServices, UnloadImage, "UnloadImage", Status, Injectable)                                                  \
  M(BootServices, ExitBootServices, "ExitBootServices", Status, Injectable)                                        \
  M(BootServices, GetNextMonotonicCount, "GetNextMonotonicCount", Status, Injectable)                              \
  M(BootServices, Stall, "Stall", Status, Injectable, {nullptr, Decimal, 0})                                       \
  M(BootServices, SetWatchdogTimer, "SetWatchdogTimer", Status, Injectable)                                        \
  M(BootServices, ConnectController, "ConnectController", Status, Injectable, {"Controller", Pointer, 0},          \
    {"DriverImageHandle", Pointer, 1}, {"RemainingDevicePath", Pointer, 2}, {"Recursive", Flag, 3})                \
  M(BootServices, DisconnectController, "DisconnectController", Status, Injectable)                                \
  M(BootServices, OpenProtocol, "OpenProtocol", Status, Injectable)                                                \
  M(BootServices, CloseProtocol, "CloseProtocol", Status, Injectable)                                              \
  M(BootServices, OpenProtocolInformation, "OpenProtocolInformation", Status, Injectable)                          \
  M(BootServices, ProtocolsPerHandle, "ProtocolsPerHandle", Status, Injectable)                                    \
  M(BootServices, LocateHandleBuffer, "LocateHandleBuffer", Status, Injectable)                                    \
  M(BootServices, LocateProtocol, "LocateProtocol", Status, Injectable, {nullptr, Guid, 0},                        \
    {"Registration", Pointer, 1})                                                                                  \
  M(BootServices, InstallMultipleProtocolInterfaces, "InstallMultipleProtocolInterfaces", Status, Injectable,      \
    {"Handle", Pointer, 0}, {nullptr, InterfacePairs, 1})                                                          \
  M(BootServices, UninstallMultipleProtocolInterfaces, "UninstallMultipleProtocolInterfaces", Status, Injectable)  \
  M(BootServices, CalculateCrc32, "CalculateCrc32", Status, NotInjectable)                                         \
  M(BootServices, CopyMem, "CopyMem", Nothing, NotInjectable, {"Size", Decimal, 2})                                \
  M(BootServices, SetMem, "SetMem", Nothing, NotInjectable, {"Buffer", BufferOrNvsPage, 0}, {"Size", Decimal, 1},  \
    {"Value", Hex, 2})                                                                                             \
  M(BootServices, CreateEventEx, "CreateEventEx", Status, Injectable, {"Type", Hex, 0}, {"NotifyTpl", Decimal, 1}, \
    {"Notify", Function, 2}, {"Context", Pointer, 3}, {"Group", GroupGuid, 4})

#define REPORT_RUNTIME_SERVICES(M)                                                                                 \
  M(RuntimeServices, GetVariable, "GetVariable", Status, Injectable, {nullptr, VariableName, 0},                   \
    {nullptr, Guid, 1}, {"Attributes", Pointer, 2}, {"DataSize(in)", InDecimal, 0})                                \
  M(RuntimeServices, SetVariable, "SetVariable", Status, Injectable, {nullptr, VariableName, 0},                   \
    {nullptr, Guid, 1}, {"Attributes", Decimal, 2}, {"DataSize", Decimal, 3}, {"Data", VariableData, 4})

#define REPORT_PCD_MEMBERS(M) M(Pcd, PcdGet64, "Pcd.Get64", Value, NotInjectable, {"Token", Decimal, 0})

#define REPORT_PCI_IO_MEMBERS(M)                                                                                   \
  M(PciIo, PciRead, "Pci.Read", Status, Injectable, {"This", Pointer, 0}, {"Width", Decimal, 1},                   \
    {"Offset", Hex, 2}, {"Count", Decimal, 3})                                                                     \
  M(PciIo, GetLocation, "GetLocation", Status, Injectable, {"This", Pointer, 0}, {"Segment", Pointer, 1},          \
    {"Bus", Pointer, 2}, {"Device", Pointer, 3}, {"Function", Pointer, 4})

#define REPORT_LEGACY_SERVICES_MEMBERS(M)                                                                          \
  M(LegacyServices, OpenLegacyRegion, "OpenLegacyRegion", Status, Injectable, {"RegionStart", Hex, 0},             \
    {"RegionLength", Hex, 1}, {"Out1", Pointer, 2}, {"Out2", Pointer, 3})                                          \
  M(LegacyServices, CloseLegacyRegion, "CloseLegacyRegion", Status, Injectable, {"RegionStart", Hex, 0},           \
    {"RegionLength", Hex, 1})                                                                                      \
  M(LegacyServices, RemoveBbsEntry, "RemoveBbsEntry", Status, Injectable, {"This", Pointer, 0},                    \
    {"EntryIndex", Decimal, 1})

#define REPORT_LEGACY_BIOS_MEMBERS(M)                                                                              \
  M(LegacyBios, GetBbsInfo, "GetBbsInfo", Status, Injectable, {"This", Pointer, 0}, {"HddCount", Pointer, 1},      \
    {"HddInfo", Pointer, 2}, {"BbsCount", Pointer, 3}, {"BbsTable", Pointer, 4})

#define REPORT_ACPI_SUPPORT_MEMBERS(M)                                                                             \
  M(AcpiSupport, GetAcpiTable, "GetAcpiTable", Status, Injectable, {"This", Pointer, 0}, {"Index", Decimal, 1})

#define REPORT_TOKEN_ACCESS_MEMBERS(M)                                                                             \
  M(TokenAccess, GetTokenValue, "GetTokenValue", Status, Injectable, {"This", Pointer, 0}, {"Token", Hex, 1},      \
    {"Namespace", Pointer, 2}, {"Size", Pointer, 3}, {"NamespaceGuid", GuidIfCopied, 0})                           \
  M(TokenAccess, SetTokenValue, "SetTokenValue", Status, Injectable, {"This", Pointer, 0}, {"Token", Hex, 1},      \
    {"Namespace", Pointer, 2}, {"Size", Decimal, 3}, {"NamespaceGuid", GuidIfCopied, 0},                           \
    {"Data", BytesIfCopied, 0})

#define REPORT_PLATFORM_SERVICES_MEMBERS(M)                                                                        \
  M(PlatformServices, InvokeService, "InvokeService", Status, Injectable, {"Request", Pointer, 0},                 \
    {"Flag", Flag, 1}, {"Data", BytesIfCopied, 0})

#define REPORT_RENDEZVOUS_PEER_MEMBERS(M)                                                                          \
  M(RendezvousPeer, PeerQuery, "PeerQuery", Status, Injectable, {"This", Pointer, 0}, {"Out", Pointer, 1})

#define REPORT_LEGACY_PLATFORM_LINK_MEMBERS(M)                                                                     \
  M(LegacyPlatformLink, PlatformHandleQuery, "PlatformHandleQuery", Status, Injectable, {"This", Pointer, 0},      \
    {"Mode", Decimal, 1}, {"Type", Decimal, 2}, {"HandleBuffer", Pointer, 3}, {"Count", Pointer, 4},               \
    {"Extra", Pointer, 5})

#define REPORT_PROVIDED_MEMBERS(M) M(Provided, UnexpectedMember, "UnexpectedMember", Status, NotInjectable)

#define REPORT_MEMBER_TABLES(M)                                                                                    \
  REPORT_BOOT_SERVICES(M)                                                                                          \
  REPORT_RUNTIME_SERVICES(M)                                                                                       \
  REPORT_PCD_MEMBERS(M)                                                                                            \
  REPORT_PCI_IO_MEMBERS(M)                                                                                         \
  REPORT_LEGACY_SERVICES_MEMBERS(M)                                                                                \
  REPORT_LEGACY_BIOS_MEMBERS(M)                                                                                    \
  REPORT_ACPI_SUPPORT_MEMBERS(M)                                                                                   \
  REPORT_TOKEN_ACCESS_MEMBERS(M)                                                                                   \
  REPORT_PLATFORM_SERVICES_MEMBERS(M)                                                                              \
  REPORT_RENDEZVOUS_PEER_MEMBERS(M)                                                                                \
  REPORT_LEGACY_PLATFORM_LINK_MEMBERS(M)                                                                           \
  REPORT_PROVIDED_MEMBERS(M)

// Every member's identifier; Count is one past the last.
enum class MemberId : UINT8 {
#define REPORT_MEMBER_ID(Of, Id, ...) Id,
  REPORT_MEMBER_TABLES(REPORT_MEMBER_ID)
#undef REPORT_MEMBER_ID
  Count
};

constexpr UINTN MemberCount = static_cast<UINTN>(MemberId::Count);

namespace member_table {
using enum FieldKind;
using enum Returns;
using enum Fault;
using enum Interface;

#define REPORT_MEMBER_ROW(Of, Id, Name, Result, Faults, ...) Member{Name, Of, Result, Faults, {__VA_ARGS__}},
inline constexpr Member Rows[] = {REPORT_MEMBER_TABLES(REPORT_MEMBER_ROW)};
#undef REPORT_MEMBER_ROW
static_assert(sizeof Rows / sizeof Rows[0] == MemberCount);

}  // namespace member_table

// The row of a member.
constexpr const Member &MemberOf(MemberId Id) { return member_table::Rows[static_cast<UINTN>(Id)]; }
constexpr const char *MemberName(MemberId Id) { return MemberOf(Id).Name; }

// How many fields the report shows for the member's calls; 0: not decoded.
constexpr UINTN FieldCountOf(const Member &M) {
  UINTN N = 0;
  while (N < CallFieldCapacity && M.Fields[N].Kind != FieldKind::None) ++N;
  return N;
}

// The member of that name (Length characters, no terminator needed), or MemberId::Count.
constexpr MemberId MemberNamed(const char *Name, UINTN Length) {
  for (UINTN I = 0; I < MemberCount; ++I) {
    const char *Candidate = member_table::Rows[I].Name;
    UINTN J = 0;
    while (J < Length && Candidate[J] != '\0' && Candidate[J] == Name[J]) ++J;
    if (J == Length && Candidate[J] == '\0') return static_cast<MemberId>(I);
  }
  return MemberId::Count;
}
constexpr MemberId MemberNamed(const char *Name) {
  UINTN Length = 0;
  while (Name[Length] != '\0') ++Length;
  return MemberNamed(Name, Length);
}

// Every name is one member's: a name given twice would make MemberNamed find only the first.
constexpr bool NamesAreDistinct() {
  for (UINTN I = 0; I < MemberCount; ++I) {
    if (MemberNamed(member_table::Rows[I].Name) != static_cast<MemberId>(I)) return false;
  }
  return true;
}
static_assert(NamesAreDistinct());
static_assert(MemberNamed("Pci.Read") == MemberId::PciRead);
static_assert(FieldCountOf(MemberOf(MemberId::CheckEvent)) == 0);
static_assert(FieldCountOf(MemberOf(MemberId::SetVariable)) == 5);


}  // namespace report
