// The rendezvous as the report document shows it, read from what the firmware recorded: the driver's
// event registered for readiness installations is the rendezvous, its event in the storage-ready
// group the group signal. Each case boots a board and reads the rendezvous from the report's
// events, notifications, calls and devices area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/components/storage_readiness.h"
#include "sim/report.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

constexpr PciLocation Sata2{0, 0x1F, 2}, Sata5{0, 0x1F, 5}, Usb{0, 0x1A, 0};

PciFunctionDescription Function(PciLocation L, uint32_t ClassCode) {
  PciFunctionDescription D;
  D.Location = L;
  D.DeviceId = 0x1234;
  D.ClassCode = ClassCode;
  return D;
}

models::PciAddress At(PciLocation L) { return {L.Bus, L.Device, L.Function}; }

// Storage functions at 0:1F.2 and 0:1F.5, and a USB controller at 0:1A.0 that the legacy platform
// link names; readiness is announced on the targets in order during the one controllers-ready step.
BoardDescription ReadinessBoard(std::vector<ReadinessTarget> Targets) {
  BoardDescription B = BoardWithScript({"entry", "controllers-ready"});
  B.Pci = {Function(Usb, 0x0C0320), Function(Sata2, 0x010601), Function(Sata5, 0x010601)};
  B.Devices.ControllersReady.Count = 0;
  for (const ReadinessTarget &T : Targets) B.Devices.ControllersReady.Targets[B.Devices.ControllersReady.Count++] = T;
  B.Devices.LegacyLink.Handle = At(Usb);
  return B;
}

// The index of the driver's event that E selects in the report's "events", or -1.
template <typename Select> int EventIndex(const nlohmann::json &R, Select E) {
  for (const auto &Event : R["events"]) {
    if (E(Event)) return Event["index"].get<int>();
  }
  return -1;
}

// The successful calls of Service on report event Index: their steps.
std::vector<std::string> CallsOn(const nlohmann::json &R, const std::string &Service, int Index) {
  std::vector<std::string> Steps;
  for (const auto &C : R["calls"]) {
    if (C["name"] == Service && C.value("status", "") == "EFI_SUCCESS" && !C["fields"].empty() &&
        C["fields"][0] == "Event=event " + std::to_string(Index)) {
      Steps.push_back(C["during_step"].get<std::string>());
    }
  }
  return Steps;
}

TEST(StorageReadinessReport, FollowsTheRendezvousEventAndTheGroupEventAsTheFirmwareRecordedThem) {
  struct Case {
    const char *What;
    std::vector<ReadinessTarget> Targets;
    std::vector<FaultRule> Faults;
    size_t Notifications;
    bool Completed;
    unsigned Connects, Signals, Closed;
    unsigned Completions;  // what the sweep judges the rendezvous by
  };
  const ReadinessTarget On2{true, At(Sata2)}, On5{true, At(Sata5)}, OnUsb{true, At(Usb)};
  const Case Cases[] = {
      // The group event's own notification runs nested in the second run: not a rendezvous run.
      {"both controllers ready", {On2, On5}, {}, 2, true, 1, 1, 1, 1},
      {"a foreign handle counts nothing", {OnUsb, On2}, {}, 2, false, 0, 0, 0, 0},
      {"no group event: complete, connected, never signalled", {On2, On5}, {{"CreateEventEx", 3, EFI_OUT_OF_RESOURCES}},
       2, true, 1, 0, 0, 1},
      {"no rendezvous event: no run at all", {On2, On5}, {{"CreateEvent", 2, EFI_OUT_OF_RESOURCES}}, 0, false, 0, 0, 0, 0},
      // The close is the completion the firmware sees: a failed one still completes, once.
      {"its close fails: not reported closed, completed once", {On2, On5}, {{"CloseEvent", 1, EFI_INVALID_PARAMETER}},
       2, false, 1, 1, 1, 1},
  };
  for (const Case &C : Cases) {
    BoardDescription B = ReadinessBoard(C.Targets);
    B.Faults = C.Faults;
    Simulator S(B);
    S.Boot();
    const nlohmann::json R = BuildReport(S, false);
    int Rendezvous = EventIndex(R, [](const nlohmann::json &E) {
      for (const auto &G : E["protocol_notify"]) {
        if (G == "ControllerReadyProtocol") return true;
      }
      return false;
    });
    int Group = EventIndex(R, [](const nlohmann::json &E) { return E.value("group", "") == "StorageReadyGroup"; });
    size_t Runs = 0;
    for (const auto &N : R["notifications"]) Runs += N["event"] == Rendezvous ? 1 : 0;
    EXPECT_EQ(Runs, C.Notifications) << C.What;
    bool Closed = Rendezvous >= 0 && R["events"][Rendezvous]["closed"].get<bool>();
    EXPECT_EQ(Closed, C.Completed) << C.What;
    std::vector<std::string> Completion = CallsOn(R, "CloseEvent", Rendezvous);
    EXPECT_EQ(Completion, C.Completed ? std::vector<std::string>{"controllers-ready"} : std::vector<std::string>{})
        << C.What;
    EXPECT_EQ(R["areas"]["devices"]["connected"].size(), C.Connects) << C.What;
    EXPECT_EQ(Group < 0 ? 0 : CallsOn(R, "SignalEvent", Group).size(), C.Signals) << C.What;
    EXPECT_EQ(Group < 0 ? 0 : CallsOn(R, "CloseEvent", Group).size(), C.Closed) << C.What;
    EXPECT_EQ(RendezvousCompletions(S), C.Completions) << C.What;
  }
}

}  // namespace
}  // namespace sim
