// COM1 output over the port backend.
#include "qemu/firmware/serial_writer.h"

#include "qemu/firmware/port_io.h"

namespace fwside {
namespace {

// 16550 UART (COM1): transmit holding register and line status register with its THR-empty bit.
constexpr UINT16 Com1Data = 0x3F8;
constexpr UINT16 Com1LineStatus = 0x3FD;
constexpr UINT8 Com1LineStatusThrEmpty = 1u << 5;
// Bounded wait: QEMU's UART is always ready, a missing one must not hang the run.
constexpr UINTN Com1ReadyPolls = 100000;

VOID SerialPut(char C) {
  for (UINTN Spin = 0; Spin < Com1ReadyPolls && (InByte(Com1LineStatus) & Com1LineStatusThrEmpty) == 0; ++Spin) {
  }
  OutByte(Com1Data, static_cast<UINT8>(C));
}

VOID PutSerial(VOID *, const char *Text, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I) {
    SerialPut(Text[I]);
  }
}

}  // namespace

VOID SerialWrite(const char *Text) {
  for (; *Text != '\0'; ++Text) {
    SerialPut(*Text);
  }
}

report::Sink SerialSink() { return {PutSerial, nullptr}; }

}  // namespace fwside
