// The board controller's mailbox protocol: register writes, register reads and the completion wait.
#include "driver/devices/board_mailbox.h"

#include "driver/platform/service_context.h"
#include "driver/platform/hardware_access.h"

// The wait gives the board controller at most 9 ms: ten status reads, 1 ms apart.
constexpr UINT32 MailboxIdleReads = 10;
constexpr UINTN MailboxIdleStallMicroseconds = 1000;

VOID MailboxWrite(UINT8 Register, UINT8 Value) {
  IoWrite8(BoardMailboxIndexPort, Register);
  IoWrite8(BoardMailboxDataPort, Value);
}

UINT8 MailboxRead(UINT8 Register) {
  IoWrite8(BoardMailboxIndexPort, Register);
  return IoRead8(BoardMailboxDataPort);
}

BOOLEAN MailboxWaitIdle() {
  for (UINT32 Attempt = 1; Attempt <= MailboxIdleReads; ++Attempt) {
    if (MailboxRead(MailboxCommandRegister) == 0) {
      return TRUE;
    }
    if (Attempt != MailboxIdleReads) {
      (void)ServiceContext.BootServices->Stall(MailboxIdleStallMicroseconds);
    }
  }
  return FALSE;
}
