// The board controller behind the mailbox ports 0x910 (index) and 0x911 (data): a register file
// that records every report submitted by a write of 0x57 to register 0, answers busy on register 0
// for a set number of status reads after each submission (or for ever), and keeps the raw bytes
// written to each port, as two port loggers on real hardware see them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/components/component.h"
#include "sim/machine/io_space.h"

namespace sim {

class BoardController : public BoardComponent, public PortDevice {
 public:
  struct Report {
    uint8_t Kind = 0;
    std::array<uint8_t, 3> Parameters{};               // registers 19, 20, 21 at submission
    std::vector<std::pair<uint8_t, uint8_t>> Writes;   // register writes since the previous submission
    unsigned StatusReads = 0;                          // reads of register 0 until the next submission
    bool SawIdle = false;                              // one of them read 0
    uint64_t SubmittedAt = 0;                          // virtual time, microseconds
    uint64_t LastStatusReadAt = 0;
    size_t TracedAt = 0;                               // the trace's length at submission
  };

  void Attach(Simulator &S) override;

  uint32_t In(uint16_t Port, unsigned Bytes) override;
  void Out(uint16_t Port, unsigned Bytes, uint32_t Value) override;

  const std::vector<struct Report> &Reports() const { return Submitted; }
  // Every byte written to each port, in order.
  const std::vector<uint8_t> &IndexPortBytes() const { return IndexBytes; }
  const std::vector<uint8_t> &DataPortBytes() const { return DataBytes; }
  // The readable form of a report: "storage #0, group 1", "video summary: 1".
  static std::string Describe(const struct Report &R);

 private:
  Simulator *Sim = nullptr;
  unsigned BusyReads = 0;
  bool BusyForever = false;
  uint8_t Index = 0;
  std::array<uint8_t, 256> Registers{};
  unsigned BusyLeft = 0;
  std::vector<std::pair<uint8_t, uint8_t>> Pending;
  std::vector<struct Report> Submitted;
  std::vector<uint8_t> IndexBytes, DataBytes;
};

}  // namespace sim
