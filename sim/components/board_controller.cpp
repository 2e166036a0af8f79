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
    struct Report R;
    R.Kind = Registers[MailboxReportKindRegister];
    R.Parameters = {Registers[MailboxFirstParameterRegister], Registers[MailboxSecondParameterRegister],
                    Registers[MailboxThirdParameterRegister]};
    R.Writes = std::move(Pending);
    Pending.clear();
    R.SubmittedAt = R.LastStatusReadAt = Sim->Fw().VirtualMicroseconds();
    R.TracedAt = Sim->Log().All().size();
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

}  // namespace sim
