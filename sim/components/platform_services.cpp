// The platform services component. InvokeService is traced and fault-injectable as
// "InvokeService" and returns the board's status; the members the driver never calls are stubs
// that record a violation when called.
#include "sim/components/platform_services.h"

#include <cstring>
#include <utility>

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

template <size_t Member> EFI_STATUS EFIAPI UncalledMember() {
  Simulator::Active().Fw().AddViolation("platform-services", "member " + std::to_string(Member + 1) +
                                                                 " of PlatformServicesProtocol was called");
  return EFI_UNSUPPORTED;
}

template <size_t... Members> void FillUncalled(VOID **Table, std::index_sequence<Members...>) {
  ((Table[Members] = reinterpret_cast<VOID *>(&UncalledMember<Members>)), ...);
}

}  // namespace

void PlatformServices::Attach(Simulator &S) {
  FillUncalled(Protocol.Members, std::make_index_sequence<14>());
  Protocol.InvokeService = InvokeService;
  if (S.Board().AcpiSetup.PlatformServices.Present) {
    EFI_HANDLE H = nullptr;
    (void)S.Fw().InstallProtocolInterface(&H, PlatformServicesProtocolGuid, &Protocol);
  }
}

EFI_STATUS EFIAPI PlatformServices::InvokeService(ServiceRequest *Request, BOOLEAN Flag) {
  Simulator &S = Simulator::Active();
  PlatformServices *Self = S.Component<PlatformServices>();
  Call C{Request != nullptr, {}, Flag, EFI_SUCCESS};
  if (Request != nullptr) {
    std::memcpy(C.Request.data(), Request, sizeof(ServiceRequest));
  }
  TraceRecord R;
  R.Name = "InvokeService";
  R.Context = S.Fw().CodeContext;
  R.Args = {reinterpret_cast<uint64_t>(Request), Flag};
  R.Detail = (Request == nullptr ? std::string("NULL") : Hex(C.Request.data(), C.Request.size())) + ", " +
             (Flag ? "TRUE" : "FALSE");
  if (Request != nullptr) {
    R.Data.assign(C.Request.begin(), C.Request.end());
  }
  size_t At = S.Log().Add(std::move(R));
  C.Status = S.Fw().RunAs(ImageOwner::Firmware, [&]() -> EFI_STATUS {
    if (auto Fault = S.Fw().Faults.Next("InvokeService")) {
      S.Log().At(At).Injected = true;
      return *Fault;
    }
    return Request == nullptr ? EFI_INVALID_PARAMETER : S.Board().AcpiSetup.PlatformServices.InvokeServiceStatus;
  });
  S.Log().At(At).Status = C.Status;
  Self->Log.push_back(C);
  return C.Status;
}

void PlatformServices::Report(Simulator &S, json &Out) {
  json CallLog = json::array();
  for (const auto &C : Log) {
    CallLog.push_back({{"request", C.RequestReadable ? Hex(C.Request.data(), C.Request.size()) : "NULL"},
                      {"flag", C.Flag},
                      {"status", StatusName(C.Status)}});
  }
  Out["platform_services"] = {{"present", S.Board().AcpiSetup.PlatformServices.Present},
                              {"invoke_service_calls", CallLog}};
}

// Works from the JSON alone, and prints nothing if Report did not add the section. An absent
// service still gets its heading and call list, marked "(not installed)".
void PlatformServices::RenderText(const json &Report, std::ostream &Out) {
  if (!Report.contains("platform_services")) {
    return;
  }
  const json &P = Report["platform_services"];
  Out << "\nPlatform services" << (P["present"].get<bool>() ? "" : " (not installed)") << ": InvokeService calls:";
  if (P["invoke_service_calls"].empty()) Out << " none";
  Out << "\n";
  for (const auto &C : P["invoke_service_calls"]) {
    Out << "  request " << C["request"].get<std::string>() << ", flag " << C["flag"] << " -> "
        << C["status"].get<std::string>() << "\n";
  }
}

void ReadPlatformServicesSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  PlatformServicesBoard &P = Board.AcpiSetup.PlatformServices;
  ObjectReader R(Value, Path);
  // Both keys are optional, and a missing one leaves the board's existing value unchanged.
  if (R.Has("present")) P.Present = ReadBool(R.Get("present"), R.PathOf("present"));
  if (R.Has("invoke_service_status")) {
    P.InvokeServiceStatus = ReadStatus(R.Get("invoke_service_status"), R.PathOf("invoke_service_status"));
  }
  R.Done();
}

// Writes the two keys that ReadPlatformServicesSection accepts. The status goes out by name, so
// the names StatusName gives must stay readable by ReadStatus for a written board to load again.
void WritePlatformServicesSection(const BoardDescription &Board, json &Root) {
  const PlatformServicesBoard &P = Board.AcpiSetup.PlatformServices;
  Root["platform_services"] = {{"present", P.Present}, {"invoke_service_status", StatusName(P.InvokeServiceStatus)}};
}

}  // namespace sim
