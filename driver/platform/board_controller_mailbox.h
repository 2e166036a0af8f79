// The board controller's mailbox: an index/data pair of 8-bit I/O ports. A register is written by
// writing its number to the index port and then the value to the data port; it is read the same
// way with a read of the data port.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr UINT16 BoardMailboxIndexPort = 0x910;
constexpr UINT16 BoardMailboxDataPort = 0x911;

// Register 0: command on write, status on read (0 = the last command is finished).
constexpr UINT8 MailboxCommandRegister = 0x00;
constexpr UINT8 MailboxCommandSubmit = 0x57;  // submits the report held in registers 18 to 21
// The report registers.
constexpr UINT8 MailboxReportKindRegister = 0x12;
constexpr UINT8 MailboxFirstParameterRegister = 0x13;
constexpr UINT8 MailboxSecondParameterRegister = 0x14;
constexpr UINT8 MailboxThirdParameterRegister = 0x15;
