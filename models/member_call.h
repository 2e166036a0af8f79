// The one trace-and-fault wrapper of the members the board models provide: records the call
// through the environment, applies a fault the board injects into it, and records the outcome.
//
//   MemberCall C(MemberId::GetTokenValue, __builtin_return_address(0), {U(This), Token, ...});
//   return C.Serve([&] { ...the member's work...; return Status; });
#pragma once

#include "models/board_env.h"

namespace models {

using report::MemberId;

inline UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

// Up to six raw arguments of a call.
struct CallArgs {
  template <typename... T> CallArgs(T... Values) : Count(sizeof...(T)), Raw{static_cast<UINT64>(Values)...} {
    static_assert(sizeof...(T) <= 6, "a member call records at most six arguments");
  }
  UINTN Count;
  UINT64 Raw[6];
};

class MemberCall {
 public:
  MemberCall(MemberId Member, const VOID *Caller, const CallArgs &Args) : Member(Member) {
    Facts.Member = Member;
    Facts.Caller = Caller;
    Facts.ArgCount = Args.Count;
    for (UINTN I = 0; I < Args.Count; ++I) Facts.Args[I] = Args.Raw[I];
  }
  MemberCall(const MemberCall &) = delete;
  MemberCall &operator=(const MemberCall &) = delete;

  // What the record keeps besides the raw arguments; set before Serve.
  MemberCall &Guid(const EFI_GUID *G) {
    Facts.Guid = G;
    return *this;
  }
  MemberCall &In(UINT64 Value) {
    Facts.HasIn = true;
    Facts.In = Value;
    return *this;
  }
  MemberCall &Data(const VOID *Bytes, UINTN Length) {
    Facts.Data = Bytes;
    Facts.DataLength = Length;
    return *this;
  }

  // What the call hands back; only inside Serve's work.
  VOID Out(UINT64 Value) { env::RecordOutput(Record, Value); }

  // Records the call, then either the injected fault (Injected runs with it) or Work's status.
  template <typename WorkFn, typename InjectedFn> EFI_STATUS Serve(WorkFn &&Work, InjectedFn &&Injected) {
    Record = env::BeginCall(Facts);
    EFI_STATUS Status;
    if (env::InjectedFault(Record, Member, &Status)) {
      Injected(Status);
      env::FinishCall(Record, Status, true);
      return Status;
    }
    Status = Work();
    env::FinishCall(Record, Status, false);
    return Status;
  }
  template <typename WorkFn> EFI_STATUS Serve(WorkFn &&Work) {
    return Serve(static_cast<WorkFn &&>(Work), [](EFI_STATUS) {});
  }

 private:
  MemberId Member;
  MemberCallFacts Facts{};
  VOID *Record = nullptr;
};

// Bounded copies, for models that keep what a call passed.
inline VOID CopyBytes(VOID *To, const VOID *From, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I) static_cast<UINT8 *>(To)[I] = static_cast<const UINT8 *>(From)[I];
}

}  // namespace models
