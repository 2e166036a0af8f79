// The board file's "devices" section and the reference board's PCI functions behind the device
// models. Locations that a model attaches to must name a function of the board's "pci" list (or
// the onboard LAN model's 0:19.0).
#include "sim/components/devices_board.h"

#include "models/board_plan.h"
#include "sim/board/board.h"
#include "sim/board/field_json.h"
#include "sim/board/json_reader.h"
#include "sim/components/devices_section.h"
#include "sim/components/onboard_lan.h"
#include "sim/efi_names.h"

namespace sim {

using namespace board_json;

namespace {

// Translates the "devices" section between JSON and the board description, and supplies the PCI
// functions of the reference board. ReadDevicesSection hands each key that is present to its own
// reader, which changes only the settings given and replaces a whole list when one is given.
// Locations that must exist are checked against the description as it stands, so the PCI list and
// the onboard LAN setting have to be filled in before this section is read. WriteDevicesSection
// produces the same keys and spellings that the readers accept.
PciFunctionDescription Function(PciLocation L, uint16_t DeviceId, uint32_t ClassCode) {
  PciFunctionDescription D;
  D.Location = L;
  D.DeviceId = DeviceId;
  D.ClassCode = ClassCode;
  return D;
}

// A PCI Express root port leading to SecondaryBus (PCI-to-PCI Bridge 1.2, 3.2.5.2 to 3.2.5.4).
PciFunctionDescription RootPort(PciLocation L, uint8_t SecondaryBus) {
  // The device ID follows the function number: the port at 0:1C.2 gets 0x9D12. Class 0x060400 is a
  // PCI-to-PCI bridge.
  PciFunctionDescription D = Function(L, static_cast<uint16_t>(0x9D10 + L.Function), 0x060400);
  // Header type 1 selects the bridge layout, which gives the bus number bytes below their meaning.
  D.HeaderType = 1;
  // Primary bus 0, then secondary and subordinate bus. The last two are equal, so exactly one bus
  // lies behind the port; a further bridge below it would need a higher subordinate number.
  D.Bytes = {{0x18, 0}, {0x19, SecondaryBus}, {0x1A, SecondaryBus}};
  return D;
}

void RequireFunction(const BoardDescription &B, PciLocation L, const std::string &Path) {
  for (const auto &F : B.Pci) {
    if (F.Location == L) {
      return;
    }
  }
  if (L == OnboardLanLocation && B.AcpiSetup.OnboardLan.Present) {
    return;  // the onboard_lan model's function
  }
  Fail(Path, "no function at " + LocationText(L) + " in $.pci or of the onboard LAN model");
}

void ReadSlots(const json &V, const std::string &Path, SlotTableDescription &T) {
  ObjectReader R(V, Path);
  // The flags by the slot table's field table; the records, whose bridge is a location or raw
  // bytes, by hand.
  for (const models::Field &F : models::SlotTableFields) {
    if (F.Key != nullptr && R.Has(F.Key)) ReadField(F, R.Get(F.Key), R.PathOf(F.Key), &T.Table, {});
  }
  if (R.Has("records")) {
    const json &A = R.Get("records");
    if (!A.is_array() || A.size() > models::SlotRecordCapacity) {
      Fail(R.PathOf("records"), "expected an array of at most " + std::to_string(models::SlotRecordCapacity) + " records");
    }
    T.Records.clear();
    for (size_t I = 0; I < A.size(); ++I) {
      std::string P = R.PathOf("records") + "[" + std::to_string(I) + "]";
      ObjectReader E(A[I], P);
      SlotRecordDescription D;
      if (E.Has("entry_tag")) D.EntryTag = ReadUnsigned(E.Get("entry_tag"), E.PathOf("entry_tag"), ~0ull);
      if (E.Has("slot_number")) D.SlotNumber = static_cast<uint8_t>(ReadUnsigned(E.Get("slot_number"), E.PathOf("slot_number"), 0xFF));
      if (!E.Has("bridge")) Fail(E.PathOf("bridge"), "missing");
      const json &Bridge = E.Get("bridge");
      if (Bridge.is_array()) {
        // Raw record bytes, so that 0xFF ("no bridge") and unmasked device numbers can be given.
        if (Bridge.size() != 3) Fail(E.PathOf("bridge"), "expected [bus, device, function]");
        D.BridgeBus = static_cast<uint8_t>(ReadUnsigned(Bridge[0], E.PathOf("bridge") + "[0]", 0xFF));
        D.BridgeDevice = static_cast<uint8_t>(ReadUnsigned(Bridge[1], E.PathOf("bridge") + "[1]", 0xFF));
        D.BridgeFunction = static_cast<uint8_t>(ReadUnsigned(Bridge[2], E.PathOf("bridge") + "[2]", 0xFF));
      } else {
        PciLocation L = ReadLocation(Bridge, E.PathOf("bridge"));
        D.BridgeBus = L.Bus;
        D.BridgeDevice = L.Device;
        D.BridgeFunction = L.Function;
      }
      E.Done();
      T.Records.push_back(D);
    }
  }
  R.Done();
}

void ReadBoardController(const json &V, const std::string &Path, BoardControllerDescription &C) {
  ObjectReader R(V, Path);
  if (R.Has("busy_reads")) {
    const json &B = R.Get("busy_reads");
    // The value is either the word "forever" or a count up to 1000000. Any other string goes on to
    // ReadUnsigned with the numbers.
    C.BusyForever = B.is_string() && B.get<std::string>() == "forever";
    // The count is set to 0 in the endless case so that the two fields do not carry competing
    // settings.
    C.BusyReads = C.BusyForever ? 0 : static_cast<unsigned>(ReadUnsigned(B, R.PathOf("busy_reads"), 1000000));
  }
  R.Done();
}

void ReadPciIo(const json &V, const std::string &Path, const BoardDescription &B, PciIoDescription &D) {
  ObjectReader R(V, Path);
  if (R.Has("without")) {
    const json &A = R.Get("without");
    if (!A.is_array()) Fail(R.PathOf("without"), "expected an array of locations");
    D.Without.clear();
    for (size_t I = 0; I < A.size(); ++I) {
      std::string P = R.PathOf("without") + "[" + std::to_string(I) + "]";
      // The location is stored before it is checked, and the path with its index, such as
      // "without[1]", tells which element failed.
      D.Without.push_back(ReadLocation(A[I], P));
      RequireFunction(B, D.Without.back(), P);
    }
  }
  if (R.Has("failures")) {
    const json &A = R.Get("failures");
    if (!A.is_array()) Fail(R.PathOf("failures"), "expected an array");
    D.Failures.clear();
    for (size_t I = 0; I < A.size(); ++I) {
      std::string P = R.PathOf("failures") + "[" + std::to_string(I) + "]";
      ObjectReader E(A[I], P);
      PciIoFailure F;
      if (!E.Has("location")) Fail(E.PathOf("location"), "missing");
      F.Location = ReadLocation(E.Get("location"), E.PathOf("location"));
      RequireFunction(B, F.Location, E.PathOf("location"));
      if (!E.Has("member")) Fail(E.PathOf("member"), "missing");
      F.Member = ReadString(E.Get("member"), E.PathOf("member"));
      // These two names are the PCI I/O members for which a failure can be requested; the
      // comparison is case-sensitive.
      if (F.Member != "GetLocation" && F.Member != "Pci.Read") {
        Fail(E.PathOf("member"), "expected \"GetLocation\" or \"Pci.Read\"");
      }
      if (E.Has("status")) F.Status = ReadStatus(E.Get("status"), E.PathOf("status"));
      // The check stands outside the test for the key, so the default status is covered too.
      // EFI_ERROR is true only for codes with the top bit set, which means that success and
      // warning codes are both refused.
      if (!EFI_ERROR(F.Status)) Fail(E.PathOf("status"), "a failure must be an error status");
      E.Done();
      D.Failures.push_back(F);
    }
  }
  R.Done();
}

json LocationList(const std::vector<PciLocation> &Ls) {
  json A = json::array();
  for (const auto &L : Ls) A.push_back(LocationText(L));
  return A;
}

// The section "slot_table": the flags as the slot table's field table writes them, and the records.
json SlotTableSection(const models::SlotTablePlan &Table, const json &Records) {
  json Section = WriteRecord(models::SlotTableTable, &Table);
  Section["records"] = Records;
  return Section;
}

}  // namespace

models::ControllerReadinessPlan ReferenceControllersReady() {
  auto Ready = models::Defaulted<models::ControllerReadinessPlan>(models::ControllerReadinessTable);
  for (models::PciAddress At : {models::PciAddress{0, 0x1F, 2}, {0, 0x1F, 5}}) Ready.Targets[Ready.Count++] = {true, At};
  return Ready;
}

models::DeviceRecordsPlan ReferenceDeviceRecords() {
  auto Records = models::Defaulted<models::DeviceRecordsPlan>(models::DeviceRecordsTable);
  for (models::PciAddress At : {models::PciAddress{0, 0x19, 0}, {2, 0, 0}, {0, 0x1F, 2}}) {
    models::DeviceRecordPlan &R = Records.Records[Records.Count++];
    R = models::Defaulted<models::DeviceRecordPlan>(models::DeviceRecordTable);
    R.At = At;
  }
  return Records;
}

// Appends to the list without clearing it or looking for duplicates, so calling it twice would
// enter each function twice. Each port's secondary bus number must equal the bus of the device
// added after it: port 0:1C.2 leads to bus 3, where the controller at 3:0.0 sits.
void AddReferenceDevicePci(std::vector<PciFunctionDescription> &Pci) {
  // Slot root ports, each with one device at 0.0 of its secondary bus.
  Pci.push_back(RootPort({0, 0x1C, 0}, 1));
  Pci.push_back(Function({1, 0, 0}, 0x0A54, 0x010802));  // NVMe controller: slot 0
  Pci.push_back(RootPort({0, 0x1C, 1}, 2));               // the second NIC's root port
  Pci.push_back(Function({2, 0, 0}, 0x1533, 0x020000));  // network controller
  Pci.push_back(RootPort({0, 0x1C, 2}, 3));
  Pci.push_back(Function({3, 0, 0}, 0x2822, 0x018000));  // other mass-storage controller: slot 4
  Pci.push_back(RootPort({0, 0x1C, 3}, 4));
  Pci.push_back(Function({4, 0, 0}, 0x0097, 0x010700));  // SAS controller: slot 7
  Pci.push_back(RootPort({0, 0x1C, 4}, 5));
  Pci.push_back(Function({5, 0, 0}, 0x1111, 0x030000));  // VGA controller: slot 2
  // These two sit directly on bus 0 and need no root port.
  Pci.push_back(Function({0, 0x1F, 2}, 0xA102, 0x010601));  // SATA controllers
  Pci.push_back(Function({0, 0x1F, 5}, 0xA106, 0x010601));
  // The onboard LAN controller at 0:19.0 is the onboard_lan model's.
}

void ReadDevicesSection(const json &V, const std::string &Path, BoardDescription &B) {
  ObjectReader R(V, Path);
  DevicesBoard &D = B.Devices;
  if (R.Has("slot_table")) ReadSlots(R.Get("slot_table"), R.PathOf("slot_table"), D.Slots);
  if (R.Has("board_controller")) ReadBoardController(R.Get("board_controller"), R.PathOf("board_controller"), D.BoardController);
  if (R.Has("pci_io")) ReadPciIo(R.Get("pci_io"), R.PathOf("pci_io"), B, D.PciIo);
  // The parts that are plan records, read through their field tables.
  const FieldChecks Checks{[&B](PciLocation L, const std::string &P) { RequireFunction(B, L, P); }};
  if (R.Has("controllers_ready")) {
    ReadRecord(models::ControllerReadinessTable, R.Get("controllers_ready"), R.PathOf("controllers_ready"),
               &D.ControllersReady, Checks);
  }
  if (R.Has("rendezvous_peer")) {
    ReadRecord(models::RendezvousPeerTable, R.Get("rendezvous_peer"), R.PathOf("rendezvous_peer"), &D.Peer, Checks);
  }
  if (R.Has("legacy_platform_link")) {
    ReadRecord(models::LegacyPlatformLinkTable, R.Get("legacy_platform_link"), R.PathOf("legacy_platform_link"),
               &D.LegacyLink, Checks);
  }
  if (R.Has("storage_group_members")) {
    ReadField(models::StorageReadyGroupFields[0], R.Get("storage_group_members"), R.PathOf("storage_group_members"),
              &D.StorageGroupMembers, Checks);
  }
  if (R.Has("device_records")) {
    ReadRecord(models::DeviceRecordsTable, R.Get("device_records"), R.PathOf("device_records"), &D.DeviceRecords,
               Checks);
  }
  R.Done();
}

void WriteDevicesSection(const BoardDescription &B, json &Root) {
  const DevicesBoard &D = B.Devices;
  json Records = json::array();
  for (const auto &S : D.Slots.Records) {
    Records.push_back({{"entry_tag", HexValue(S.EntryTag)},
                       {"bridge", {HexValue(S.BridgeBus), HexValue(S.BridgeDevice), HexValue(S.BridgeFunction)}},
                       {"slot_number", S.SlotNumber}});
  }
  json Failures = json::array();
  for (const auto &F : D.PciIo.Failures) {
    Failures.push_back({{"location", LocationText(F.Location)}, {"member", F.Member}, {"status", StatusName(F.Status)}});
  }
  json Busy = D.BoardController.BusyForever ? json("forever") : json(D.BoardController.BusyReads);
  Root["devices"] = {
      {"slot_table", SlotTableSection(D.Slots.Table, Records)},
      {"board_controller", {{"busy_reads", Busy}}},
      {"pci_io", {{"without", LocationList(D.PciIo.Without)}, {"failures", Failures}}},
      {"controllers_ready", WriteRecord(models::ControllerReadinessTable, &D.ControllersReady)},
      {"rendezvous_peer", WriteRecord(models::RendezvousPeerTable, &D.Peer)},
      {"legacy_platform_link", WriteRecord(models::LegacyPlatformLinkTable, &D.LegacyLink)},
      {"storage_group_members", WriteField(models::StorageReadyGroupFields[0], &D.StorageGroupMembers)},
      {"device_records", WriteRecord(models::DeviceRecordsTable, &D.DeviceRecords)}};
}

}  // namespace sim
