// Access to the board controller's mailbox: each register access goes through the index port and
// then the data port. Only the completion status is ever read back.
#pragma once

#include "driver/platform/board_controller_mailbox.h"

VOID MailboxWrite(UINT8 Register, UINT8 Value);
UINT8 MailboxRead(UINT8 Register);

// Polls register 0 up to 10 times, with a 1 ms stall between reads (none after the last).
// TRUE when it read 0, FALSE when the board controller stayed busy.
BOOLEAN MailboxWaitIdle();
