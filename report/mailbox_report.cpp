// The mailbox reports, decoded from the port bytes as the board controller would read them.
#include "report/mailbox_report.h"

namespace report {

namespace {

constexpr UINT8 CommandRegister = 0;
constexpr UINT8 CommandSubmit = 0x57;
constexpr UINT8 KindRegister = 18;
constexpr UINT8 FirstParameterRegister = 19;

constexpr MailboxReport Empty = {-1, {-1, -1, -1}, 0};

// The report kinds the driver sends.
constexpr INT16 KindVideoSummary = 0;
constexpr INT16 KindStorage = 4;
constexpr INT16 KindOtherStorage = 6;

VOID AppendParameter(JsonWriter &J, INT16 V) {
  if (V < 0) {
    J.Append("?");
  } else {
    J.AppendDecimal(static_cast<UINT64>(V));
  }
}

VOID WriteOne(VOID *Context, const MailboxReport &R) {
  JsonWriter &J = *static_cast<JsonWriter *>(Context);
  J.BeginObject();
  if (R.Kind < 0) {
    J.Null("kind");
  } else {
    J.Number("kind", static_cast<UINT64>(R.Kind));
  }
  J.BeginArray("parameters");
  for (INT16 P : R.Parameters) {
    if (P < 0) {
      J.Null(nullptr);
    } else {
      J.Number(nullptr, static_cast<UINT64>(P));
    }
  }
  J.EndArray();
  J.BeginString("text");
  switch (R.Kind) {
    case KindVideoSummary:
      J.Append("video summary: ");
      AppendParameter(J, R.Parameters[0]);
      break;
    case KindStorage:
      J.Append("storage #");
      AppendParameter(J, R.Parameters[0]);
      J.Append(", group ");
      AppendParameter(J, R.Parameters[1]);
      break;
    case KindOtherStorage:
      J.Append("other storage, group ");
      AppendParameter(J, R.Parameters[0]);
      break;
    default:
      J.Append("a report of kind ");
      AppendParameter(J, R.Kind);
      break;
  }
  J.EndString();
  J.Number("status_reads", R.StatusReads);
  J.EndObject();
}

}  // namespace

MailboxDecode DecodeMailbox(const UINT8 *Index, UINTN IndexCount, const UINT8 *Data, UINTN DataCount,
                            VOID (*Report)(VOID *Context, const MailboxReport &R), VOID *Context) {
  MailboxDecode Out = {0, 0};
  MailboxReport Current = Empty;
  bool Submitted = false;  // Current was submitted; what follows are its status reads
  UINTN D = 0;
  UINTN Pending = 0;  // register writes since the last submission
  for (UINTN I = 0; I < IndexCount; ++I) {
    UINT8 Register = Index[I];
    // A register-0 index right after a register write is the submission's (its data byte follows);
    // any other is a status read, which writes nothing to the data port.
    bool Reads = Register == CommandRegister && (Pending == 0 || D >= DataCount);
    if (Reads) {
      if (Submitted) {
        ++Current.StatusReads;
      }
      continue;
    }
    if (D >= DataCount) {
      break;
    }
    UINT8 Value = Data[D++];
    if (Register == CommandRegister && Value == CommandSubmit) {
      if (Submitted) {
        Report(Context, Current);
        ++Out.Reports;
      }
      // The registers keep their values between reports; the report holds what this one wrote.
      Submitted = true;
      Pending = 0;
      continue;
    }
    if (Submitted && Pending == 0) {
      Report(Context, Current);
      ++Out.Reports;
      Current = Empty;
      Submitted = false;
    }
    ++Pending;
    if (Register == KindRegister) {
      Current.Kind = Value;
    } else if (Register >= FirstParameterRegister && Register < FirstParameterRegister + MailboxParameterCount) {
      Current.Parameters[Register - FirstParameterRegister] = Value;
    }
  }
  if (Submitted) {
    Report(Context, Current);
    ++Out.Reports;
  }
  Out.UnsubmittedWrites = Pending;
  return Out;
}

VOID WriteMailboxDecode(JsonWriter &J, const UINT8 *Index, UINTN IndexCount, const UINT8 *Data, UINTN DataCount) {
  J.BeginArray("reports");
  MailboxDecode D = DecodeMailbox(Index, IndexCount, Data, DataCount, WriteOne, &J);
  J.EndArray();
  J.Number("unsubmitted_writes", D.UnsubmittedWrites);
}

}  // namespace report
