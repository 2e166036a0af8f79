// The board-controller mailbox's traffic decoded from the bytes written to its two ports, which is
// all that either side sees of it: the index port (0x910) takes a register number, the data port
// (0x911) the value written to it; a register-0 index with no data byte after it is a status read.
#pragma once

#include "report/json_writer.h"

namespace report {

constexpr UINTN MailboxParameterCount = 3;  // registers 19, 20 and 21

// One report as submitted: the registers written since the previous submission, then register 0
// <- 0x57, then the status reads that follow.
struct MailboxReport {
  INT16 Kind;                                // register 18's value, or -1 when not written
  INT16 Parameters[MailboxParameterCount];   // registers 19 to 21, or -1 when not written
  UINTN StatusReads;
};

// Calls Report for each report in the port bytes, in order; returns how many register writes came
// after the last submission (written but never submitted).
struct MailboxDecode {
  UINTN Reports;
  UINTN UnsubmittedWrites;
};
MailboxDecode DecodeMailbox(const UINT8 *Index, UINTN IndexCount, const UINT8 *Data, UINTN DataCount,
                            VOID (*Report)(VOID *Context, const MailboxReport &R), VOID *Context);

// "reports": [{"kind", "parameters", "text", "status_reads"}] and "unsubmitted_writes".
VOID WriteMailboxDecode(JsonWriter &J, const UINT8 *Index, UINTN IndexCount, const UINT8 *Data, UINTN DataCount);

}  // namespace report
