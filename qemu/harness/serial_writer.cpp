// COM1 output.
#include "qemu/harness/serial_writer.h"

#include "qemu/harness/port_io.h"

namespace harness {

// 16550 UART (COM1): transmit holding register and line status register with its THR-empty bit.
constexpr UINT16 Com1Data = 0x3F8;
constexpr UINT16 Com1LineStatus = 0x3FD;
constexpr UINT8 Com1LineStatusThrEmpty = 1u << 5;

static VOID SerialPut(char C) {
  // Bounded wait: QEMU's UART is always ready, a missing one must not hang the run.
  for (UINTN Spin = 0; Spin < 100000 && (InByte(Com1LineStatus) & Com1LineStatusThrEmpty) == 0; ++Spin) {
  }
  OutByte(Com1Data, static_cast<UINT8>(C));
}

void SerialWrite(const char *Text) {
  for (; *Text != '\0'; ++Text) {
    SerialPut(*Text);
  }
}

static VOID PutSerial(VOID *, const char *Text, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I) {
    SerialPut(Text[I]);
  }
}

report::Sink SerialSink() { return {PutSerial, nullptr}; }

}  // namespace harness
