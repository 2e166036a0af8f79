#include "models/observe.h"

namespace models {

namespace {

template <typename T, UINTN N> constexpr UINTN Length(const T (&)[N]) { return N; }

VOID ObserveLegacy(const BoardModels &M, report::ObservedLegacy &L, AreaStorage &S) {
  L.Present = true;
  L.WindowOpenAtEnd = M.Legacy.WindowOpen();
  L.FSegmentBase = FSegmentBase;
  L.FSegmentSize = FSegmentSize;
  // Without an image there is nothing to compare with, so the segment isn't read and both pointers
  // stay as they came.
  if (M.Legacy.ImageGiven()) {
    const auto *Now = reinterpret_cast<const volatile UINT8 *>(FSegmentBase);
    for (UINTN I = 0; I < FSegmentSize; ++I) S.FSegmentNow[I] = Now[I];
    L.FSegmentBefore = M.Legacy.InitialImage();
    L.FSegmentAfter = S.FSegmentNow;
  }
  for (const BbsRemovalRecord &R : M.Legacy.Removals()) {
    // Removals beyond the storage's capacity are left out of the report.
    if (L.RemovalCount == S.RemovalCapacity) break;
    S.Removals[L.RemovalCount++] = {R.Index, R.Status, R.Injected,
                                    R.HasEntry ? reinterpret_cast<const UINT8 *>(&R.Entry) : nullptr};
  }
  L.Removals = S.Removals;
  // Shows the table as it stands now, so after compaction the removed entries are gone from it and
  // appear among the removals alone.
  for (UINTN I = 0; M.Bios.Table() != nullptr && I < M.Bios.Count() && I < S.BbsCapacity; ++I) {
    const BBS_TABLE &E = M.Bios.Table()[I];
    INTN Path = M.Bios.PathOf(E);
    S.Bbs[L.BbsCount++] = {reinterpret_cast<const UINT8 *>(&E), Path < 0 ? nullptr : M.Bios.Plan().Paths[Path].Name};
  }
  L.Bbs = S.Bbs;
}

VOID ObserveAcpi(const BoardModels &M, report::ObservedAcpi &A, AreaStorage &S) {
  if (!M.Acpi.Built()) return;
  A.Present = true;
  for (const ServedAcpiTable &T : M.Acpi.Tables()) {
    if (A.TableCount == sizeof S.Signatures / 4) break;
    for (UINTN I = 0; I < 4; ++I) S.Signatures[4 * A.TableCount + I] = T.Signature[I];
    ++A.TableCount;
  }
  A.Signatures = S.Signatures;
  A.DsdtBefore = M.Acpi.OriginalDsdt();
  A.DsdtAfter = M.Acpi.DsdtAddress();
  A.DsdtLength = M.Acpi.DsdtImageSize();
}

VOID ObserveTokensAndServices(const BoardModels &M, report::ObservedAreas &Areas, AreaStorage &S) {
  report::ObservedTokens &T = Areas.Tokens;
  T.Present = true;
  for (const TokenAccessRecord &A : M.Tokens.Accesses()) {
    if (T.AccessCount == Length(S.TokenAccesses)) break;
    S.TokenAccesses[T.AccessCount++] = {A.Write, A.Token, A.KnownNamespace, A.SizeIn, A.Value, A.ValueSize, A.Status};
  }
  for (UINTN I = 0; I < M.Tokens.Values().Count && T.ValueCount < Length(S.TokenValues); ++I) {
    const TokenPlan &V = M.Tokens.Values().Tokens[I];
    S.TokenValues[T.ValueCount++] = {V.Token, V.Value, V.Size};
  }
  T.Accesses = S.TokenAccesses;
  T.Values = S.TokenValues;
  report::ObservedServices &P = Areas.Services;
  P.Present = true;
  for (const ServiceCallRecord &C : M.Services.Calls()) {
    if (P.CallCount == Length(S.ServiceCalls)) break;
    S.ServiceCalls[P.CallCount++] = {C.HasRequest ? C.Request : nullptr, sizeof C.Request, C.Flag != 0, C.Status};
  }
  P.Calls = S.ServiceCalls;
}

report::ObservedLocation Observed(const PciAddress &At) { return {true, At.Bus, At.Device, At.Function}; }

VOID ObserveDevices(const BoardModels &M, report::ObservedDevices &D, AreaStorage &S) {
  D.Present = true;
  for (UINTN I = 0; I < M.Group.Count() && D.MemberCount < Length(S.Members); ++I) {
    const GroupMemberState &G = M.Group.Member(I);
    S.Members[D.MemberCount++] = {G.Tpl, G.RanDuring, G.Runs < MemberRunCapacity ? G.Runs : MemberRunCapacity};
  }
  D.Members = S.Members;
  for (const HandleQueryRecord &Q : M.Link.Queries()) {
    if (D.QueryCount == Length(S.Queries)) break;
    S.Queries[D.QueryCount++] = {Q.Mode, Q.Type, Q.Status};
  }
  D.Queries = S.Queries;
  for (UINTN I = 0; I < M.Records.Plan().Count && D.RecordCount < Length(S.Records); ++I) {
    const DeviceRecordPlan &P = M.Records.Plan().Records[I];
    S.Records[D.RecordCount++] = {Observed(P.At), P.Flag, M.Records.Flag(I), M.Records.Entry(I).Installations,
                                  M.Records.OtherBytesUnchanged(I)};
  }
  D.Records = S.Records;
}

}  // namespace

// The four calls fill separate areas and don't depend on each other's order.
VOID ObserveModels(const BoardModels &M, report::ObservedAreas &Areas, AreaStorage &Storage) {
  ObserveLegacy(M, Areas.Legacy, Storage);
  ObserveAcpi(M, Areas.Acpi, Storage);
  ObserveTokensAndServices(M, Areas, Storage);
  ObserveDevices(M, Areas.Devices, Storage);
}

}  // namespace models
