// The platform services table behind PlatformServicesProtocol: records each InvokeService call with
// its 16 request bytes and its flag. The fourteen members before it report any call as a violation.
#pragma once

#include <array>
#include <vector>

#include "driver/platform/platform_services_protocol.h"
#include "sim/components/component.h"

namespace sim {

class PlatformServices : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  struct Call {
    bool RequestReadable;
    std::array<uint8_t, sizeof(ServiceRequest)> Request;
    BOOLEAN Flag;
    EFI_STATUS Status;
  };
  const std::vector<Call> &Calls() const { return Log; }

 private:
  static EFI_STATUS EFIAPI InvokeService(ServiceRequest *Request, BOOLEAN Flag);

  PlatformServicesProtocol Protocol{};
  std::vector<Call> Log;
};

// Section "platform_services" of the board file.
void ReadPlatformServicesSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WritePlatformServicesSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
