// The one report writer: its JSON, its names, the decoded call arguments, the byte runs, and the
// simulator's report written through it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/rendezvous_peer_protocol.h"
#include "driver/platform/storage_ready_group.h"
#include "driver/platform/section_extraction_handlers.h"
#include "driver/platform/setup_variable.h"
#include "report/area_report.h"
#include "report/boot_report.h"
#include "report/names.h"
#include "sim/report.h"
#include "tests/support/boot_helpers.h"

namespace report {
namespace {

using nlohmann::json;

// Feeds the report writer hand-made records of a boot and checks the JSON it produces, then does
// the same with a simulated board. StringSink collects the written bytes, and the helpers wrap one
// writer function each in the array or object it needs before parsing the text. The hand-made
// records point to arrays owned by the test, so these have to stay alive until the writer has run.
// The last test boots one board twice and compares the two reports.
struct StringSink {
  std::string Text;
  // The writer keeps a pointer to Text, so the sink must stay in place, unmoved, for as long as
  // the writer is used.
  JsonWriter Writer() {
    return JsonWriter({[](VOID *Context, const char *Bytes, UINTN Length) {
                         static_cast<std::string *>(Context)->append(Bytes, Length);
                       },
                       &Text});
  }
};

TEST(ReportJson, CommasEscapesAndNamesMakeOneValidDocument) {
  StringSink Out;
  JsonWriter J = Out.Writer();
  J.BeginObject();
  // The quotes, the backslash and the newline must be escaped, or the parse below fails.
  J.String("text", "a \"quoted\"\\ line\n");
  J.BeginArray("list");
  // Elements of an array have no key, so they pass a null name. This value is the largest of 64
  // bits, which shows that a number is not cut to a signed or floating type.
  J.Number(nullptr, 18446744073709551615ull);
  J.Signed(nullptr, -5);
  J.Hex(nullptr, 0xFFFFFFFFFFFFFFFFull);
  J.EndArray();
  J.Status("known", EFI_NOT_FOUND);
  // An error status has the top bit set. 40 is 0x28, so with no name known for it the writer
  // prints 0x8000000000000028.
  J.Status("unknown", EfiError(40));
  J.GuidName("named", TianoSectionGuid);
  // The first three fields print as numbers and the last eight bytes in order, two before the dash
  // and six after it.
  J.GuidName("unnamed", EFI_GUID{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}});
  J.EndObject();
  json Parsed = json::parse(Out.Text);
  EXPECT_EQ(Parsed["text"], "a \"quoted\"\\ line\n");
  EXPECT_EQ(Parsed["list"][0], 18446744073709551615ull);
  EXPECT_EQ(Parsed["list"][1], -5);
  EXPECT_EQ(Parsed["list"][2], "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(Parsed["known"], "EFI_NOT_FOUND");
  EXPECT_EQ(Parsed["unknown"], "0x8000000000000028");
  EXPECT_EQ(Parsed["named"], "TianoSection");
  EXPECT_EQ(Parsed["unnamed"], "01234567-89AB-CDEF-0102-030405060708");
}

TEST(ReportNames, EveryInterfaceTheDriverNamesHasOneName) {
  struct Case {
    EFI_GUID Guid;
    const char *Name;
  } const Cases[] = {{HookInterfaceGuid, "HookInterface"},
                     {TianoSectionGuid, "TianoSection"},
                     {ControllerReadyProtocolGuid, "ControllerReadyProtocol"},
                     {StorageReadyGroupGuid, "StorageReadyGroup"},
                     {RendezvousPeerProtocolGuid, "RendezvousPeerProtocol"}};
  for (const auto &C : Cases) {
    ASSERT_NE(GuidName(C.Guid), nullptr) << C.Name;
    EXPECT_STREQ(GuidName(C.Guid), C.Name);
  }
  // An unknown GUID or memory type gives null rather than a text, so a caller has to test the
  // result before printing it.
  EXPECT_EQ(GuidName(EFI_GUID{}), nullptr);
  EXPECT_STREQ(MemoryTypeName(10), "EfiACPIMemoryNVS");
  EXPECT_EQ(MemoryTypeName(99), nullptr);
}

ObservedCall Call(const char *Service, std::initializer_list<UINT64> Args) {
  ObservedCall C{};
  C.Member = MemberNamed(Service);
  C.ArgCount = Args.size();
  UINTN I = 0;
  for (UINT64 A : Args) C.Args[I++] = A;
  C.HasStatus = true;
  C.Step = "entry";
  C.Context = CodeContext::Entry;
  return C;
}

// The fields of each call of Calls, written as the report writes them.
std::vector<json> Fields(const ObservedBoot &B) {
  std::vector<json> Out;
  for (UINTN I = 0; I < B.CallCount; ++I) {
    StringSink S;
    JsonWriter J = S.Writer();
    J.BeginArray();
    WriteCallFields(J, B, I);
    J.EndArray();
    Out.push_back(json::parse(S.Text));
  }
  return Out;
}

TEST(ReportCalls, PointersEventsAndTheNvsPageAreNamedNotPrinted) {
  constexpr UINT64 Page = 0x7EFFA000, FirstEvent = 0x5000, Record = 0x9000;
  // The page address 0x7EFFA000 as eight little-endian bytes, the form in which a variable holds
  // it. The writer can then recognise the data and print words instead of an address that differs
  // between runs.
  UINT8 PageAddress[8] = {0x00, 0xA0, 0xFF, 0x7E, 0, 0, 0, 0};
  // The position in this list matters, since the lines below fill in calls by index. Call 4
  // creates event 0 with handle 0x5000, call 5 closes it and call 6 gets the same handle for event
  // 1, so the signal in call 7 means event 1. Handle 0x6000 came from no call and prints as ptr.
  std::vector<ObservedCall> Calls = {
      Call("LocateProtocol", {0x1234, 0, 0x5678}),
      Call("AllocatePages", {1, 10, 1, 0x4000}),
      Call("SetMem", {Page, 4096, 0}),
      Call("SetVariable", {0x10, 0x20, 6, 8, 0x30}),
      Call("CreateEvent", {0x200, 8, 0xABC, 0, 0x40}),
      Call("CloseEvent", {FirstEvent}),
      Call("CreateEventEx", {0x200, 16, 0xABC, 0, 0, 0x40}),  // firmware hands out the closed event's memory
      Call("SignalEvent", {FirstEvent}),
      Call("SignalEvent", {0x6000}),
      Call("InstallMultipleProtocolInterfaces", {Record, 0x77, Record}),
      Call("Pcd.Get64", {2}),
      Call("NoSuchService", {1, 2}),
  };
  Calls[0].HasGuid = true;
  Calls[0].Guid = HookInterfaceGuid;
  // The value Memory pointed to before the call, shown as *Memory(in).
  Calls[1].In = 0xFFFFFFFF;
  Calls[3].Name = "GNVS_PTR";
  Calls[3].Data = PageAddress;
  Calls[3].DataLength = 8;
  // The handle the call returned; this is what ties later uses of 0x5000 to the event.
  Calls[4].Out = FirstEvent;
  Calls[6].Out = FirstEvent;
  Calls[9].HasGuid = true;
  Calls[9].Guid = HookInterfaceGuid;
  ObservedBoot B{};
  B.Nvs = {true, Page, 1, 10, nullptr};
  B.Calls = Calls.data();
  B.CallCount = Calls.size();
  std::vector<json> F = Fields(B);
  EXPECT_EQ(F[0], json({"HookInterface", "Registration=null"}));
  EXPECT_EQ(F[1], json({"Type=1", "MemoryType=10", "Pages=1", "*Memory(in)=0xFFFFFFFF"}));
  EXPECT_EQ(F[2], json({"Buffer=nvs page", "Size=4096", "Value=0x0"}));
  EXPECT_EQ(F[3], json({"\"GNVS_PTR\"", "NULL", "Attributes=6", "DataSize=8", "Data=nvs page address"}));
  EXPECT_EQ(F[4], json({"Type=0x200", "NotifyTpl=8", "Notify=driver function", "Context=null"}));
  EXPECT_EQ(F[5], json({"Event=event 0"}));
  EXPECT_EQ(F[7], json({"Event=event 1"})) << "a handle names the latest event created with it";
  EXPECT_EQ(F[8], json({"Event=ptr"}));
  // The interface pointer equals the first argument, so it is described by that relation and not
  // by its value.
  EXPECT_EQ(F[9], json({"Handle=ptr", "HookInterface=record at Handle"}));
  EXPECT_EQ(F[10], json({"Token=2"}));
  // A service the writer does not know still yields one element, so the call is not lost from the
  // report.
  EXPECT_EQ(F[11], json({"(not decoded)"}));
}

// Each member's fields as the report shows them, from the raw arguments the call passed: the
// provided interfaces' members and the services whose rows the first test does not reach.
TEST(ReportCalls, EveryDecodedMemberShowsItsArgumentsInOrder) {
  static const UINT8 Bytes[] = {0xAB, 0x01};
  struct Case {
    const char *Member;
    std::vector<UINT64> Args;
    bool WithGuidAndData;  // a GUID (HookInterface) and two bytes copied at the call
    json Expected;
  } const Cases[] = {
      {"OpenLegacyRegion", {0xF0000, 0x10000, 0x11, 0}, false,
       {"RegionStart=0xF0000", "RegionLength=0x10000", "Out1=ptr", "Out2=null"}},
      {"CloseLegacyRegion", {0xE0000, 0x20000}, false, {"RegionStart=0xE0000", "RegionLength=0x20000"}},
      {"RemoveBbsEntry", {0x11, 5}, false, {"This=ptr", "EntryIndex=5"}},
      {"GetBbsInfo", {0x11, 0, 0x22, 0x33, 0}, false,
       {"This=ptr", "HddCount=null", "HddInfo=ptr", "BbsCount=ptr", "BbsTable=null"}},
      {"GetAcpiTable", {0x11, 3}, false, {"This=ptr", "Index=3"}},
      {"GetTokenValue", {0x11, 0x661, 0x22, 0x33}, false, {"This=ptr", "Token=0x661", "Namespace=ptr", "Size=ptr"}},
      {"GetTokenValue", {0x11, 0x661, 0x22, 0x33}, true,
       {"This=ptr", "Token=0x661", "Namespace=ptr", "Size=ptr", "NamespaceGuid=HookInterface"}},
      {"SetTokenValue", {0x11, 0x661, 0, 2}, true,
       {"This=ptr", "Token=0x661", "Namespace=null", "Size=2", "NamespaceGuid=HookInterface", "Data=ab01"}},
      {"InvokeService", {0x11, 1}, false, {"Request=ptr", "Flag=TRUE"}},
      {"InvokeService", {0x11, 0}, true, {"Request=ptr", "Flag=FALSE", "Data=ab01"}},
      {"PeerQuery", {0x11, 0}, false, {"This=ptr", "Out=null"}},
      {"PlatformHandleQuery", {0x11, 4, 2, 0x22, 0x33, 0}, false,
       {"This=ptr", "Mode=4", "Type=2", "HandleBuffer=ptr", "Count=ptr", "Extra=null"}},
      {"Pci.Read", {0x11, 0, 0x0B, 1, 0x22}, false, {"This=ptr", "Width=0", "Offset=0xB", "Count=1"}},
      {"GetLocation", {0x11, 0x22, 0x33, 0, 0x44}, false,
       {"This=ptr", "Segment=ptr", "Bus=ptr", "Device=null", "Function=ptr"}},
      {"ConnectController", {0x11, 0, 0, 1}, false,
       {"Controller=ptr", "DriverImageHandle=null", "RemainingDevicePath=null", "Recursive=TRUE"}},
      {"HandleProtocol", {0x11, 0x22, 0x33}, true, {"Handle=ptr", "HookInterface"}},
      {"LocateHandle", {2, 0x22, 0x33, 0x44, 0x55}, true,
       {"SearchType=2", "HookInterface", "SearchKey=ptr", "BufferSize(in)=8"}},
      {"GetVariable", {0x11, 0x22, 0, 0x33, 0x44}, true,
       {"\"Setup\"", "HookInterface", "Attributes=null", "DataSize(in)=8"}},
      {"RegisterProtocolNotify", {0x22, 0x5000, 0x33}, true, {"HookInterface", "Event=ptr"}},
      {"InstallConfigurationTable", {0x22, 0}, true, {"HookInterface", "Table=null"}},
      {"CreateEventEx", {0x200, 8, 0, 0x11, 0}, false,
       {"Type=0x200", "NotifyTpl=8", "Notify=null", "Context=ptr", "Group=NULL"}},
      {"CreateEventEx", {0x200, 8, 0x11, 0, 0x22}, true,
       {"Type=0x200", "NotifyTpl=8", "Notify=driver function", "Context=null", "Group=HookInterface"}},
      {"AllocatePool", {4, 1009, 0x11}, false, {"PoolType=4", "Size=1009"}},
      {"FreePool", {0x11}, false, {"Buffer=ptr"}},
      {"CopyMem", {0x11, 0x22, 64}, false, {"Size=64"}},
      {"Stall", {1000}, false, {"1000"}},
      {"RaiseTPL", {31}, false, {"31"}},
      {"RestoreTPL", {4}, false, {"4"}},
      {"CheckEvent", {0x11}, false, {"(not decoded)"}},
      {"UnexpectedMember", {}, false, {"(not decoded)"}},
  };
  std::vector<ObservedCall> Calls;
  for (const Case &K : Cases) {
    ObservedCall C = Call(K.Member, {});
    C.ArgCount = K.Args.size();
    for (UINTN I = 0; I < K.Args.size(); ++I) C.Args[I] = K.Args[I];
    C.In = 8;
    if (K.WithGuidAndData) {
      C.HasGuid = true;
      C.Guid = HookInterfaceGuid;
      C.Data = Bytes;
      C.DataLength = sizeof Bytes;
      C.Name = "Setup";
    }
    Calls.push_back(C);
  }
  ObservedBoot B{};
  B.Calls = Calls.data();
  B.CallCount = Calls.size();
  std::vector<json> F = Fields(B);
  for (UINTN I = 0; I < F.size(); ++I) {
    EXPECT_EQ(F[I], Cases[I].Expected) << Cases[I].Member << " (case " << I << ")";
  }
}

TEST(ReportVerdict, EachFaultSaysWhetherItFired) {
  std::vector<ObservedCall> Calls = {Call("Stall", {1}), Call("Stall", {2}), Call("FreePool", {0})};
  Calls[1].Injected = true;
  ObservedViolation Violations[] = {{"tpl", "made up", false, 0}, {"fseg-store", "dropped", true, 2}};
  ObservedFault Faults[] = {{MemberNamed("Stall"), 2, EFI_DEVICE_ERROR},
                            {MemberNamed("Stall"), 1, EFI_DEVICE_ERROR},
                            {MemberNamed("Stall"), 0, EFI_DEVICE_ERROR},
                            {MemberNamed("FreePool"), 5, EFI_INVALID_PARAMETER}};
  ObservedBoot B{};
  B.EntryRan = true;
  B.Calls = Calls.data();
  B.CallCount = Calls.size();
  B.Violations = Violations;
  B.ViolationCount = 2;
  B.Faults = Faults;
  B.FaultCount = 4;
  StringSink S;
  JsonWriter J = S.Writer();
  J.BeginObject();
  WriteBootReport(J, B);
  J.EndObject();
  json Report = json::parse(S.Text);
  EXPECT_FALSE(Report["violations"][0].contains("step_index")) << "a step not known is left out";
  EXPECT_EQ(Report["violations"][1]["step_index"], 1) << "the second step of the script";
  json V = Report["verdict"];
  EXPECT_EQ(V["entry"], "EFI_SUCCESS");
  EXPECT_EQ(V["violations"], 1);
  EXPECT_EQ(V["violations_caused_by_faults"], 1);
  std::vector<bool> Fired;
  for (const auto &F : V["faults"]) Fired.push_back(F["fired"].get<bool>());
  EXPECT_EQ(Fired, (std::vector<bool>{true, false, true, false}));
}

// Both buffers are read for the length of Before, so After must be at least as long. Addresses are
// reported from a base of 0x100.
json Changes(const std::vector<UINT8> &Before, const std::vector<UINT8> &After, UINTN Skip,
             std::vector<WholeField> Whole = {}) {
  StringSink S;
  JsonWriter J = S.Writer();
  J.BeginObject();
  WriteByteChanges(J, "changes", 0x100, Before.data(), After.data(), Before.size(), Skip, Whole.data(), Whole.size());
  J.EndObject();
  return json::parse(S.Text)["changes"];
}

TEST(ReportByteChanges, RunsByAddressLeavingOutTheSkippedByteAndKeepingWholePlacesWhole) {
  struct Case {
    const char *What;
    std::vector<UINT8> Before, After;
    // An index left out of the comparison, which also ends a run: with 1 skipped, three changed
    // bytes become two runs. All bits set matches no index.
    UINTN Skip;
    // Offset and length of a field reported in one piece as soon as a byte in it changes. With {0,
    // 4}, bytes 0 and 2 are equal before and after, yet the entry covers all four from 0x100;
    // without it there would be separate runs at 0x101 and 0x103.
    std::vector<WholeField> Whole;
    json Expected;
  } const Cases[] = {
      {"nothing changed", {1, 2, 3}, {1, 2, 3}, ~UINTN{0}, {}, json::array()},
      {"two runs", {1, 2, 3, 4, 5}, {9, 2, 8, 8, 5}, ~UINTN{0}, {},
       json::array({{{"address", "0x100"}, {"before", "01"}, {"after", "09"}},
                    {{"address", "0x102"}, {"before", "0304"}, {"after", "0808"}}})},
      {"the checksum left out", {1, 2, 3}, {9, 9, 9}, 1, {},
       json::array({{{"address", "0x100"}, {"before", "01"}, {"after", "09"}},
                    {{"address", "0x102"}, {"before", "03"}, {"after", "09"}}})},
      {"an address whose middle byte happens to match", {0, 0, 0xFF, 0xFF, 7}, {0, 0xA0, 0xFF, 0x7E, 7}, ~UINTN{0},
       {{0, 4}}, json::array({{{"address", "0x100"}, {"before", "0000ffff"}, {"after", "00a0ff7e"}}})},
      {"a field of another width, unchanged bytes at both ends", {0, 5, 0, 0, 6, 1}, {0, 5, 9, 0, 6, 1}, ~UINTN{0},
       {{1, 4}}, json::array({{{"address", "0x101"}, {"before", "05000006"}, {"after", "05090006"}}})},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Changes(C.Before, C.After, C.Skip, C.Whole), C.Expected) << C.What;
  }
}

// QEMU's controller holds 52 52 52 52 34 34 where the simulated one holds 02 B0 A7 19 5C 3E: over a
// stored record whose third byte there is 52, the firmware run's changes would fall apart in two.
TEST(ReportSetupChanges, TheStationAddressIsOneChangeWhicheverOfItsBytesWereThereBefore) {
  const UINT8 Station[6] = {0x52, 0x52, 0x52, 0x52, 0x34, 0x34};
  const UINT8 Before[10] = {0, 0x11, 0, 0x52, 0, 0, 0x66, 0, 0, 0};
  // The address fills offsets 1 to 6. Offset 3 held 0x52 already, and offset 9 is a change outside
  // the address.
  UINT8 After[10] = {0, 0x52, 0x52, 0x52, 0x52, 0x34, 0x34, 0, 0, 7};
  ObservedVariable Setup{};
  Setup.Name = "Setup";
  Setup.Guid = SetupVariableGuid;
  Setup.Status = EFI_SUCCESS;
  Setup.Size = sizeof After;
  Setup.Data = After;
  auto Written = [&](const UINT8 *StationAddress) {
    ObservedBoot B{};
    B.Variables = &Setup;
    B.VariableCount = 1;
    B.SetupBefore = Before;
    B.SetupBeforeSize = sizeof Before;
    B.StationAddress = StationAddress;
    StringSink S;
    JsonWriter J = S.Writer();
    J.BeginObject();
    WriteBootReport(J, B);
    J.EndObject();
    return json::parse(S.Text)["setup_changes"];
  };
  EXPECT_EQ(Written(Station), json::array({{{"address", "0x1"}, {"before", "110052000066"}, {"after", "525252523434"}},
                                           {{"address", "0x9"}, {"before", "00"}, {"after", "07"}}}));
  // The equal byte at offset 3 splits the address, so the runs are offsets 1 to 2, 4 to 6, and 9.
  EXPECT_EQ(Written(nullptr).size(), 3u) << "without a station address, only the bytes that changed";
}

TEST(BoardsimReport, TwoBootsOfOneBoardWriteTheSameDocument) {
  // The simulator ends with the lambda, so the second boot shares no object with the first, and
  // only the dumped text leaves.
  auto Boot = [] {
    sim::Simulator S(sim::BoardDescription{});
    S.Boot();
    json R = sim::BuildReport(S, true);
    R.erase("trace");  // the raw record, host addresses and all
    return R.dump();
  };
  std::string First = Boot();
  EXPECT_EQ(First, Boot());
  json R = json::parse(First);
  // Two empty reports would be equal as well, so the content is checked too.
  ASSERT_TRUE(R["areas"].contains("devices"));
  EXPECT_FALSE(R["calls"].empty());
}

}  // namespace
}  // namespace report
