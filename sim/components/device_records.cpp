// Device records on the handles of PCI functions, and their flags in the report.
#include "sim/components/device_records.h"

#include <cstdio>

#include "sim/components/pci_io_provider.h"
#include "sim/components/platform_notification.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void DeviceRecordProvider::Attach(Simulator &S) {
  auto *Functions = S.Component<PciIoProvider>();
  for (const auto &D : S.Board().Devices.DeviceRecords.Records) {
    auto E = std::make_unique<Entry>();
    E->Board = D;
    E->Memory.Record.DeviceFlag = D.Flag;
    if (Functions != nullptr) {
      E->Handle = Functions->HandleOf(D.Location);
      E->Memory.Record.PciIo = D.PciIo ? Functions->PciIoOf(D.Location) : nullptr;
    }
    E->Initial = E->Memory;
    All.push_back(std::move(E));
  }
}

void DeviceRecordProvider::InstallRecords(Simulator &S) {
  for (auto &E : All) {
    if (E->Handle == nullptr) {
      continue;  // the board has no such function
    }
    VOID *Interface = E->Board.NullInterface ? nullptr : &E->Memory.Record;
    EFI_STATUS Status = E->Installed
                            ? S.Fw().ReinstallProtocolInterface(E->Handle, DeviceRecordProtocolGuid, Interface, Interface)
                            : S.Fw().InstallProtocolInterface(&E->Handle, DeviceRecordProtocolGuid, Interface);
    if (Status == EFI_SUCCESS) {
      E->Installed = true;
      ++E->Installations;
    }
  }
}

bool DeviceRecordProvider::RunStep(Simulator &S, const ScriptStep &Step) {
  if (Step.Step != "device-records") {
    return false;
  }
  S.Fw().RunAs(ImageOwner::Firmware, [&] {
    if (S.Board().Devices.DeviceRecords.FromNotification) {
      RunFromCallbackNotification(S, [&] { InstallRecords(S); });
    } else {
      InstallRecords(S);
    }
    return 0;
  });
  return true;
}

// Pads to six digits so that leading zeros survive: 0x10802 becomes "010802".
static std::string ClassCode(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%06X", Value);
  return Text;
}

// Every byte of the record except the flag is as the provider wrote it.
static bool OtherBytesUnchanged(const DeviceRecordProvider::Entry &E) {
  const auto *Now = reinterpret_cast<const uint8_t *>(&E.Memory);
  const auto *Was = reinterpret_cast<const uint8_t *>(&E.Initial);
  for (size_t I = 0; I < sizeof E.Memory; ++I) {
    if (I != offsetof(DeviceRecord, DeviceFlag) && Now[I] != Was[I]) {
      return false;
    }
  }
  return true;
}

void DeviceRecordProvider::Report(Simulator &S, json &Out) {
  json Records = json::array();
  for (const auto &E : All) {
    const PciFunction *F = S.Pci().Find(E->Board.Location);
    Records.push_back({{"location", FormatLocation(E->Board.Location)},
                       {"class_code", F == nullptr ? "absent" : ClassCode(F->Read(0x09, 3))},
                       {"installations", E->Installations},
                       {"flag_before", E->Board.Flag},
                       {"flag_after", E->Memory.Record.DeviceFlag},
                       {"other_bytes_unchanged", OtherBytesUnchanged(*E)}});
  }
  Out["device_records"] = Records;
}

void DeviceRecordProvider::RenderText(const json &R, std::ostream &Out) {
  if (!R.contains("device_records")) return;
  Out << "\nDevice records (flag before -> after):\n";
  if (R["device_records"].empty()) Out << "  none\n";
  for (const auto &E : R["device_records"]) {
    Out << "  " << E["location"].get<std::string>() << " class " << E["class_code"].get<std::string>() << ": "
        << HexValue(E["flag_before"].get<unsigned>()) << " -> " << HexValue(E["flag_after"].get<unsigned>())
        << (E["installations"].get<unsigned>() == 0 ? " (never installed)" : "") << "\n";
  }
}

}  // namespace sim
