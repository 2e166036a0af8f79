// The board controller's mailbox model and its part of the report: the decoded reports with the
// status reads and virtual stall time of each wait, and the raw bytes written to each port.
#include "sim/components/board_controller.h"

#include "driver/platform/board_controller_mailbox.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

// Simulates an index/data register file on two I/O ports: Out latches an index or stores a data
// byte, and the submit byte in the command register turns the writes gathered so far into one
// report record. In answers reads of register 0 with busy or idle and books each such read on the
// newest record, so that record's read count and timestamps describe the wait that followed it.
// Report turns the records into JSON, and RenderText works from that JSON alone. Attach has to run
// first, because it sets the busy behaviour and the simulator pointer that supplies virtual time.
constexpr uint8_t MailboxBusyStatus = MailboxCommandSubmit;  // register 0 reads back the command while busy

void BoardController::Attach(Simulator &S) {
  Sim = &S;
  BusyReads = S.Board().Devices.BoardController.BusyReads;
  BusyForever = S.Board().Devices.BoardController.BusyForever;
  S.Io().Claim(BoardMailboxIndexPort, BoardMailboxDataPort, this);
}

uint32_t BoardController::In(uint16_t Port, unsigned Bytes) {
  if (Port != BoardMailboxDataPort || Bytes != 1) {
    // Reads of the index port or wider than one byte get 0xFF and use up none of the busy count.
    return 0xFF;
  }
  if (Index != 0) {
    return Registers[Index];
  }
  uint8_t Status = 0;
  // With BusyReads at 2, the first two status reads after a submission return busy and the third
  // returns 0. The count is unsigned, so the decrement must stop at zero when BusyForever keeps
  // this branch running.
  if (BusyForever || BusyLeft > 0) {
    Status = MailboxBusyStatus;
    BusyLeft -= BusyLeft > 0 ? 1 : 0;
  }
  // Status reads made before the first submission have no record to be booked on.
  if (!Submitted.empty()) {
    auto &Last = Submitted.back();
    ++Last.StatusReads;
    Last.SawIdle |= Status == 0;
    Last.LastStatusReadAt = Sim->Fw().VirtualMicroseconds();
  }
  return Status;
}

void BoardController::Out(uint16_t Port, unsigned Bytes, uint32_t Value) {
  if (Bytes != 1) {
    return;
  }
  auto Byte = static_cast<uint8_t>(Value);
  if (Port == BoardMailboxIndexPort) {
    IndexBytes.push_back(Byte);
    Index = Byte;
    return;
  }
  DataBytes.push_back(Byte);
  Pending.push_back({Index, Byte});
  if (Index == MailboxCommandRegister && Byte == MailboxCommandSubmit) {
    // The elaborated name is needed because the method Report hides the struct of the same name.
    // Parameters not rewritten since the last submission keep their earlier register values.
    struct Report R;
    R.Kind = Registers[MailboxReportKindRegister];
    R.Parameters = {Registers[MailboxFirstParameterRegister], Registers[MailboxSecondParameterRegister],
                    Registers[MailboxThirdParameterRegister]};
    // The submit byte was appended to Pending above, so it is the last write of its own report.
    R.Writes = std::move(Pending);
    Pending.clear();
    // Both times start equal, which gives a report that is never polled a stall of 0.
    R.SubmittedAt = R.LastStatusReadAt = Sim->Fw().VirtualMicroseconds();
    Submitted.push_back(R);
    BusyLeft = BusyReads;
    Registers[0] = 0;
    return;
  }
  Registers[Index] = Byte;
}

std::string BoardController::Describe(const struct Report &R) {
  // Without to_string, a uint8_t would be appended as a character and not as a number.
  auto N = [](uint8_t V) { return std::to_string(V); };
  switch (R.Kind) {
    case 0: return "video summary: " + N(R.Parameters[0]);
    case 4: return "storage #" + N(R.Parameters[0]) + ", group " + N(R.Parameters[1]);
    case 6: return "other storage, group " + N(R.Parameters[0]);
    default:
      return "kind " + N(R.Kind) + " (" + N(R.Parameters[0]) + ", " + N(R.Parameters[1]) + ", " + N(R.Parameters[2]) + ")";
  }
}

void BoardController::Report(Simulator &S, json &Out) {
  json Reports = json::array();
  for (const auto &R : Submitted) {
    json Writes = json::array();
    for (const auto &[Reg, Value] : R.Writes) Writes.push_back({Reg, Value});
    Reports.push_back({{"kind", R.Kind},
                       {"parameters", R.Parameters},
                       {"text", Describe(R)},
                       {"register_writes", Writes},
                       {"status_reads", R.StatusReads},
                       {"completed", R.SawIdle},
                       {"stall_us", R.LastStatusReadAt - R.SubmittedAt}});
  }
  // Writes still in Pending came after the last submission, or there was none, so they are
  // reported apart from the reports.
  json Registers = json::array();
  for (const auto &[Reg, Value] : Pending) Registers.push_back({Reg, Value});
  Out["board_controller"] = {{"reports", Reports},
                             {"writes_not_submitted", Registers},
                             {"index_port_bytes", Hex(IndexBytes.data(), IndexBytes.size())},
                             {"data_port_bytes", Hex(DataBytes.data(), DataBytes.size())}};
}

void BoardController::RenderText(const json &R, std::ostream &Out) {
  if (!R.contains("board_controller")) return;
  const json &B = R["board_controller"];
  Out << "\nBoard controller reports (mailbox 0x910/0x911):\n";
  if (B["reports"].empty()) Out << "  none\n";
  for (const auto &Rep : B["reports"]) {
    Out << "  " << Rep["text"].get<std::string>() << "  [kind " << Rep["kind"] << ", registers 19-21 = "
        << Rep["parameters"][0] << ", " << Rep["parameters"][1] << ", " << Rep["parameters"][2] << "; "
        << Rep["register_writes"].size() << " register writes; " << Rep["status_reads"] << " status read(s), "
        << Rep["stall_us"] << " us stalled" << (Rep["completed"].get<bool>() ? "" : ", never idle") << "]\n";
  }
  if (!B["writes_not_submitted"].empty()) {
    Out << "  " << B["writes_not_submitted"].size() << " register write(s) never submitted\n";
  }
}

}  // namespace sim
