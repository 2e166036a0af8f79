#include "tools/boardsim/timeline.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "driver/core/hooks.h"
#include "sim/board/board.h"
#include "sim/report.h"
#include "sim/simulator.h"
#include "sim/symbols.h"

namespace boardsim {

namespace {

using nlohmann::json;

// Geometry, in pixels. Text is estimated at CharWidth per character of the 12 px font.
constexpr int CharWidth = 7;
// Steps fill rows of at most MaxWidth, so that the picture, drawn at its window's width, keeps its
// 12 px text readable in a window of 1,600 px; a single step wider than that has a row of its own.
constexpr int MaxWidth = 1600;
constexpr int MinWidth = 900;
constexpr int RowGap = 24;
constexpr int LeftMargin = 150;
constexpr int RightMargin = 24;
// The columns start below the title, verdict and fault lines, whose baselines are at 26, 48 and
// 68.
constexpr int HeaderTop = 96;
constexpr int StepHeaderHeight = 40;
constexpr int GroupGap = 12;
constexpr int MinGroupWidth = 140;
constexpr int MinStepWidth = 110;
constexpr int BarHeight = 18;
constexpr int CallLaneHeight = 56;  // and a line for each injected fault of the busiest code
constexpr int FaultLineHeight = 11;
constexpr int HardwareLaneHeight = 44;
constexpr int MarkSpacing = 11;

// The UEFI level of ordinary code. Groups with no notification keep it, and Collect gives it a
// lane even when nothing ran at it.
constexpr int TplApplication = 4;

// Code of the driver that ran within one step: the entry point, RunHooks, or every run of one
// notification in that step. Its bars, ticks and label share one horizontal span.
struct CodeGroup {
  size_t Step = 0;
  std::string Context;  // as in a call's "context": "entry point", "RunHooks", "notification of event N"
  std::string Function;
  std::string Trigger;  // what signals the event: its watched interface or group, where the report names it
  // A group has one level: if its notifications differ, the last one collected sets the lane.
  int Tpl = TplApplication;
  std::vector<size_t> Notifications;
  std::vector<size_t> Calls;
  size_t HardwareAccesses = 0;
  int X = 0;
  int Width = 0;
};

struct StepColumn {
  std::string Name;
  std::vector<size_t> Groups;
  std::vector<size_t> Violations;
  size_t Row = 0;
  int X = 0;
  int Width = 0;
};

// Makes Text fit for element content and for attributes in double quotes. The control character
// test goes through unsigned char: as a signed char, the bytes of a UTF-8 arrow would be negative,
// compare below 0x20 and come out as question marks.
std::string Escaped(const std::string &Text) {
  std::string Out;
  for (char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0; a report has none, a damaged one might.
        Out += (static_cast<unsigned char>(C) < 0x20 && C != '\t' && C != '\n') ? '?' : C;
    }
  }
  return Out;
}

// Counts bytes, not characters, so UTF-8 text is estimated wider than it is: an arrow has 3 bytes
// and counts as 21 px.
int TextWidth(const std::string &Text) { return CharWidth * static_cast<int>(Text.size()); }

// Gives an empty string for a missing key or a value of another type, and callers treat empty as
// not given. An Object that is no JSON object ends the same way, since find then returns end().
std::string StringAt(const json &Object, const char *Key) {
  auto Found = Object.find(Key);
  return Found != Object.end() && Found->is_string() ? Found->get<std::string>() : std::string();
}

// The end of a drain: LocateHandle(ByRegisterNotify) answers EFI_NOT_FOUND once every handle
// installed since the last call has been taken, which is how a notification's loop stops.
bool EndsDrain(const json &Call) {
  const json *Fields = Call.contains("fields") && Call["fields"].is_array() ? &Call["fields"] : nullptr;
  return StringAt(Call, "name") == "LocateHandle" && StringAt(Call, "status") == "EFI_NOT_FOUND" && Fields &&
         !Fields->empty() && (*Fields)[0] == "SearchType=1";
}

std::string TplName(int Tpl) {
  switch (Tpl) {
    case 4: return "TPL_APPLICATION";
    case 8: return "TPL_CALLBACK";
    case 16: return "TPL_NOTIFY";
    case 31: return "TPL_HIGH_LEVEL";
    default: return "TPL " + std::to_string(Tpl);
  }
}

class Timeline {
 public:
  Timeline(const json &Report, const HookNames &Hooks, const EventFunctions &Functions)
      : R(Report), Hooks(Hooks), Functions(Functions) {
    Collect();
    Layout();
  }

  // SVG paints in document order, so the column backgrounds come first and bars, ticks and marks
  // land on top of them. Out keeps what was written, so a second call would append a second
  // document to the first.
  std::string Svg() {
    Header();
    Columns();
    Lanes();
    Groups();
    ViolationMarks();
    Legend();
    Out << "</svg>\n";
    return Out.str();
  }

 private:
  const json &R;
  const HookNames &Hooks;
  const EventFunctions &Functions;
  bool NamedFromFunctions = false;  // a function name came from Functions, not from the report
  std::vector<StepColumn> Steps;
  std::vector<CodeGroup> Code;
  std::vector<int> Tpls;  // lanes, highest first
  bool HasTrace = false;
  int Width = 0;
  int Height = 0;
  int LaneHeight = 0;
  size_t Rows = 1;
  int RowHeight = 0;
  // Within a row, from its top: the step headers, the TPL lanes, then these.
  int CallLaneOffset = 0;
  int CallLaneHeightHere = CallLaneHeight;
  int HardwareLaneOffset = 0;
  int ViolationLaneOffset = 0;
  int ViolationLaneHeight = 0;
  int LegendTop = 0;
  std::ostringstream Out;

  // A missing or mistyped list comes back as one shared empty array, so callers can loop without a
  // check and the reference stays valid after the return.
  const json &List(const char *Key) const {
    static const json Empty = json::array();
    auto Found = R.find(Key);
    return Found != R.end() && Found->is_array() ? *Found : Empty;
  }

  // A record's step: its "step_index", or else the first step of its "during_step" name.
  size_t StepOf(const json &Record) {
    auto Index = Record.find("step_index");
    if (Index != Record.end() && Index->is_number_unsigned() && Index->get<size_t>() < Steps.size()) {
      return Index->get<size_t>();
    }
    std::string Name = StringAt(Record, "during_step");
    for (size_t I = 0; I < Steps.size(); ++I) {
      if (Steps[I].Name == Name) {
        return I;
      }
    }
    return UnknownStep();
  }

  // A last column for records whose step the report does not give.
  size_t UnknownStep() {
    // Because the name is tested on the last column, the extra one is added once and then reused.
    // It goes at the end, so the indices of the script's steps do not shift.
    if (Steps.empty() || Steps.back().Name != "(step not known)") {
      Steps.push_back({"(step not known)", {}, {}});
    }
    return Steps.size() - 1;
  }

  // Finds the group of this context within this step or makes it, so an event that runs in two
  // steps has a group in each. It returns an index because a later push_back may move Code's
  // elements. For a notification the Function set here is provisional: Collect replaces it from
  // the notification's or the event's record.
  size_t GroupFor(size_t Step, const std::string &Context) {
    for (size_t G : Steps[Step].Groups) {
      if (Code[G].Context == Context) {
        return G;
      }
    }
    CodeGroup G;
    G.Step = Step;
    G.Context = Context;
    if (Context == "entry point") {
      G.Function = "DriverEntry";
    } else if (Context == "RunHooks") {
      G.Function = "RunInterfaceHooks";
    } else {
      G.Function = Context;
    }
    Code.push_back(G);
    Steps[Step].Groups.push_back(Code.size() - 1);
    return Code.size() - 1;
  }

  // Matches the record's own "index", not its position in the list. The default of all ones keeps
  // a record without an index from matching an ordinary event number, and an unknown event gives
  // an empty object in which lookups find nothing.
  const json &EventRecord(size_t Index) const {
    static const json None = json::object();
    for (const json &E : List("events")) {
      if (E.is_object() && E.value("index", ~size_t{0}) == Index) {
        return E;
      }
    }
    return None;
  }

  // Has to spell the text exactly as a call's "context" does: GroupFor compares the two, and that
  // is how calls made in a notification join its group.
  static std::string NotificationContext(const json &N) {
    return "notification of event " + std::to_string(N.value("event", 0));
  }

  void Collect() {
    for (const json &Step : List("script")) {
      Steps.push_back({Step.is_string() ? Step.get<std::string>() : std::string("?"), {}, {}});
    }
    const json &Notifications = List("notifications");
    const json &Calls = List("calls");
    std::vector<size_t> GroupOfNotification(Notifications.size());
    std::vector<size_t> GroupOfCall(Calls.size());
    // Code at the step's own level (the entry point, RunHooks) comes before the notifications
    // that the step's installations and signals caused.
    for (size_t I = 0; I < Calls.size(); ++I) {
      std::string Context = StringAt(Calls[I], "context");
      if (Context.rfind("notification of event ", 0) != 0) {
        GroupOfCall[I] = GroupFor(StepOf(Calls[I]), Context);
      }
    }
    for (size_t I = 0; I < Notifications.size(); ++I) {
      const json &N = Notifications[I];
      size_t G = GroupFor(StepOf(N), NotificationContext(N));
      Code[G].Notifications.push_back(I);
      Code[G].Tpl = N.value("tpl", TplApplication);
      // The harness does not know function names; the event's own record may.
      const json &Event = EventRecord(N.value("event", 0));
      std::string Function = StringAt(N, "function");
      if (Function.empty()) {
        Function = StringAt(Event, "function");
      }
      Code[G].Trigger = StringAt(Event, "group");
      if (Code[G].Trigger.empty() && Event.contains("protocol_notify") && Event["protocol_notify"].is_array() &&
          !Event["protocol_notify"].empty() && Event["protocol_notify"][0].is_string()) {
        Code[G].Trigger = Event["protocol_notify"][0].get<std::string>();
      }
      // A report without function names (the real-firmware run's): the driver's function for
      // what signals the event.
      auto Known = Functions.find(Code[G].Trigger);
      if (Function.empty() && Known != Functions.end()) {
        Function = Known->second;
        NamedFromFunctions = true;
      }
      Code[G].Function = Function.empty() ? "event " + std::to_string(N.value("event", 0)) : Function;
      GroupOfNotification[I] = G;
    }
    for (size_t I = 0; I < Calls.size(); ++I) {
      std::string Context = StringAt(Calls[I], "context");
      if (Context.rfind("notification of event ", 0) == 0) {
        GroupOfCall[I] = GroupFor(StepOf(Calls[I]), Context);
      }
      Code[GroupOfCall[I]].Calls.push_back(I);
    }
    const json &Violations = List("violations");
    for (size_t I = 0; I < Violations.size(); ++I) {
      Steps[StepOf(Violations[I])].Violations.push_back(I);
    }
    CountHardwareAccesses(GroupOfNotification, GroupOfCall);
    std::set<int> Seen{TplApplication};
    for (const CodeGroup &G : Code) {
      Seen.insert(G.Tpl);
    }
    Tpls.assign(Seen.rbegin(), Seen.rend());
  }

  // The trace (simulator reports with --trace) interleaves steps, notifications, calls and
  // hardware accesses in the order they happened: an access belongs to the code of the latest
  // notification or call before it. A trace that does not line up with the calls is not used.
  void CountHardwareAccesses(const std::vector<size_t> &GroupOfNotification, const std::vector<size_t> &GroupOfCall) {
    const json &Trace = List("trace");
    if (Trace.empty()) {
      return;
    }
    // Matches the start of lines such as "memread32 " or "iowrite8 ". A line that is no step,
    // notification or access counts as a call, so a new kind of trace line would upset the match
    // with the calls.
    static const std::regex Access("^(mem|io)(read|write)[0-9]+ ");
    // Counted on the side and copied to the groups once the trace has matched to its end, so an
    // early return leaves them at 0 and the hardware lane out.
    std::vector<size_t> Counts(Code.size());
    size_t Notification = 0;
    size_t Call = 0;
    bool HaveCurrent = false;
    size_t Current = 0;
    size_t Unplaced = 0;
    for (const json &Line : Trace) {
      std::string L = Line.is_string() ? Line.get<std::string>() : std::string();
      if (L.rfind("-- ", 0) == 0) {
        HaveCurrent = false;
      } else if (L.rfind("notify event ", 0) == 0) {
        if (Notification >= GroupOfNotification.size()) {
          return;
        }
        Current = GroupOfNotification[Notification++];
        HaveCurrent = true;
      } else if (std::regex_search(L, Access)) {
        if (HaveCurrent) {
          ++Counts[Current];
        } else {
          ++Unplaced;
        }
      } else {
        if (Call >= GroupOfCall.size()) {
          return;
        }
        Current = GroupOfCall[Call++];
        HaveCurrent = true;
      }
    }
    if (Call != GroupOfCall.size() || Notification != GroupOfNotification.size()) {
      return;
    }
    for (size_t G = 0; G < Code.size(); ++G) {
      Code[G].HardwareAccesses = Counts[G];
    }
    HasTrace = true;
  }

  // Layout measures these lines and Groups draws them, so both work from the same text.
  std::vector<std::string> GroupLines(const CodeGroup &G) const {
    std::vector<std::string> Lines{G.Function};
    if (!G.Notifications.empty()) {
      std::string Runs = G.Notifications.size() == 1 ? "1 run" : std::to_string(G.Notifications.size()) + " runs";
      // Cuts "notification of event 7" to "event 7". A function whose name is not known is itself
      // called "event 7", and then the number of runs stands alone; otherwise the line reads
      // "event 7 · 2 runs".
      std::string Event = G.Context.substr(std::string("notification of ").size());
      Lines.push_back(Event == G.Function ? Runs : Event + " \u00b7 " + Runs);
      if (!G.Trigger.empty()) {
        Lines.push_back("on " + G.Trigger);
      }
    } else {
      Lines.push_back(G.Context);
    }
    // Code at step level is looked up by context, a notification by function name and then by
    // trigger, which serves reports without function names. A key with an empty list gives "hooks:
    // none", while a missing key adds no line.
    auto Found = Hooks.find(G.Notifications.empty() ? G.Context : G.Function);
    if (Found == Hooks.end() && !G.Trigger.empty()) {
      Found = Hooks.find(G.Trigger);
    }
    if (Found != Hooks.end()) {
      if (Found->second.empty()) {
        Lines.push_back("hooks: none");
      }
      for (const std::string &Hook : Found->second) {
        Lines.push_back("\u2192 " + Hook);
      }
    }
    return Lines;
  }

  void Layout() {
    size_t MostLines = 3;
    size_t MostFaults = 0;
    for (CodeGroup &G : Code) {
      std::vector<std::string> Lines = GroupLines(G);
      MostLines = std::max(MostLines, Lines.size());
      int W = MinGroupWidth;
      for (const std::string &L : Lines) {
        W = std::max(W, TextWidth(L) + 16);
      }
      W = std::max(W, static_cast<int>(G.Calls.size()) * 6 + 16);
      size_t Faults = 0;
      for (size_t C : G.Calls) {
        if (List("calls")[C].value("injected", false)) {
          ++Faults;
          W = std::max(W, TextWidth(FaultLabel(List("calls")[C])) * 6 / 7 + 12);  // 10 px font
        }
      }
      MostFaults = std::max(MostFaults, Faults);
      W = std::max(W, static_cast<int>(G.Notifications.size()) * 40);
      G.Width = W;
    }
    LaneHeight = BarHeight + 14 + static_cast<int>(MostLines) * 15;
    int X = LeftMargin;
    int Widest = X;
    size_t Row = 0;
    size_t MostMarkRows = 1;
    for (StepColumn &S : Steps) {
      int Inner = GroupGap;
      for (size_t G : S.Groups) {
        Inner += Code[G].Width + GroupGap;
      }
      S.Width = std::max({Inner, MinStepWidth, TextWidth(S.Name) + 24});
      if (X > LeftMargin && X + S.Width + RightMargin > MaxWidth) {
        ++Row;
        X = LeftMargin;
      }
      S.Row = Row;
      S.X = X;
      int GroupX = X + GroupGap;
      for (size_t G : S.Groups) {
        Code[G].X = GroupX;
        GroupX += Code[G].Width + GroupGap;
      }
      int PerRow = std::max(1, (S.Width - 16) / MarkSpacing);
      MostMarkRows = std::max(MostMarkRows, (S.Violations.size() + PerRow - 1) / PerRow);
      X += S.Width;
      Widest = std::max(Widest, X);
    }
    Rows = Row + 1;
    Width = std::max(Widest + RightMargin, MinWidth);
    CallLaneOffset = StepHeaderHeight + static_cast<int>(Tpls.size()) * LaneHeight;
    CallLaneHeightHere = CallLaneHeight + static_cast<int>(MostFaults) * FaultLineHeight;
    HardwareLaneOffset = CallLaneOffset + CallLaneHeightHere;
    ViolationLaneOffset = HardwareLaneOffset + (HasTrace ? HardwareLaneHeight : 0);
    ViolationLaneHeight = 34 + static_cast<int>(MostMarkRows) * MarkSpacing;
    RowHeight = ViolationLaneOffset + ViolationLaneHeight;
    LegendTop = RowTop(Rows) - RowGap + 16;
    Height = LegendTop + 40;
  }

  int RowTop(size_t Row) const { return HeaderTop + static_cast<int>(Row) * (RowHeight + RowGap); }
  int LaneTop(int Tpl, size_t Row) const {
    auto Found = std::find(Tpls.begin(), Tpls.end(), Tpl);
    return RowTop(Row) + StepHeaderHeight + static_cast<int>(Found - Tpls.begin()) * LaneHeight;
  }
  int CallLaneTop(size_t Row) const { return RowTop(Row) + CallLaneOffset; }
  int HardwareLaneTop(size_t Row) const { return RowTop(Row) + HardwareLaneOffset; }
  int ViolationLaneTop(size_t Row) const { return RowTop(Row) + ViolationLaneOffset; }
  size_t RowOf(const CodeGroup &G) const { return Steps[G.Step].Row; }

  // Escapes the content itself, so callers pass it raw; report text written straight to Out has to
  // go through Escaped first.
  void Text(int X, int Y, const std::string &Class, const std::string &Content) {
    Out << "<text x=\"" << X << "\" y=\"" << Y << "\" class=\"" << Class << "\">" << Escaped(Content) << "</text>\n";
  }

  std::string VerdictLine() const {
    const json &V = R.contains("verdict") ? R["verdict"] : json::object();
    std::string Line = "entry " + StringAt(V, "entry");
    if (V.value("unloaded", false)) {
      Line += " (driver unloaded)";
    }
    Line += " \u00b7 " + std::to_string(V.value("violations", 0)) + " invariant violation(s)";
    size_t FromFaults = V.value("violations_caused_by_faults", 0);
    if (FromFaults != 0) {
      Line += ", " + std::to_string(FromFaults) + " more caused by injected faults";
    }
    return Line;
  }

  std::string FaultsLine() const {
    const json &V = R.contains("verdict") ? R["verdict"] : json::object();
    auto Faults = V.find("faults");
    if (Faults == V.end() || !Faults->is_array() || Faults->empty()) {
      return "no faults injected";
    }
    std::string Line = "faults injected: ";
    for (const json &F : *Faults) {
      if (&F != &(*Faults)[0]) {
        Line += "; ";
      }
      // A call number of 0, or none, stands for a fault on every call.
      int Call = F.value("call", 0);
      Line += StringAt(F, "service") + (Call == 0 ? " every call" : " call " + std::to_string(Call)) + " \u2192 " +
              StringAt(F, "status") + (F.value("fired", false) ? " (fired)" : " (never fired)");
    }
    return Line;
  }

  std::string Title() const {
    std::string Board = StringAt(R, "board");
    std::string Where = R.contains("harness") ? " in real firmware (the harness under OVMF)" : "";
    return (Board.empty() ? "Boot timeline" : "Boot timeline \u2014 board " + Board) + Where;
  }

  void Header() {
    // As wide as its window, the height following from the viewBox's aspect ratio: a browser draws
    // the picture at the window's width and scrolls it down, never sideways (a height of 100%, the
    // default of a picture opened alone, would shrink it to the window's height instead). Tools
    // that ignore the style draw it at the viewBox's size.
    Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" style=\"height:auto;aspect-ratio:" << Width
        << "/" << Height << "\" viewBox=\"0 0 " << Width << " " << Height
        << "\" preserveAspectRatio=\"xMinYMin meet\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
        << "font-size=\"12\">\n"
        << "<title>" << Escaped(Title()) << "</title>\n"
        << "<style>\n"
           ".title{font-size:16px;font-weight:bold}.verdict{font-size:13px}.bad{fill:#b00020;font-weight:bold}\n"
           ".step-name{font-weight:bold}.step-number,.small{font-size:10px;fill:#555}.lane-label{font-weight:bold}\n"
           ".lane-tpl{font-size:10px;fill:#555}.fn{font-weight:bold}.hook{fill:#1b4d89}\n"
           ".none{fill:#999;font-style:italic}\n"
           ".column-even{fill:#f6f7f9}.column-odd{fill:#eceff3}.lane-line{stroke:#c8ccd2;stroke-width:1}\n"
           ".notification{fill:#4a7fc1;stroke:#2c5a93}.code{fill:#7a9a5b;stroke:#55733b}\n"
           ".call{stroke:#666;stroke-width:1.5}.call-failed{stroke:#e08a00;stroke-width:2}\n"
           ".call-drain-end{stroke:#666;stroke-width:1.5;stroke-dasharray:3 2}\n"
           ".fault{fill:#d00000;stroke:#800000}.fault-label{fill:#b00020;font-size:10px;font-weight:bold}\n"
           ".access{stroke:#9a7bb8;stroke-width:1}.violation{fill:#d00000;stroke:#600000}\n"
           ".violation-from-fault{fill:#f09070;stroke:#a03010}.violation-text{fill:#b00020;font-size:10px}\n"
           "</style>\n";
    Out << "<rect x=\"0\" y=\"0\" width=\"" << Width << "\" height=\"" << Height << "\" fill=\"#ffffff\"/>\n";
    Text(16, 26, "title", Title());
    bool Bad = R.contains("verdict") && (R["verdict"].value("violations", 0) != 0 ||
                                         StringAt(R["verdict"], "entry") != "EFI_SUCCESS");
    Text(16, 48, Bad ? "verdict bad" : "verdict", VerdictLine());
    Text(16, 68, "verdict", FaultsLine());
    if (NamedFromFunctions) {
      Text(16, 86, "small", "The report names no functions: each notification is named by the driver function the "
                            "simulator's reference boot registers for what signals it.");
    }
  }

  void Columns() {
    for (size_t I = 0; I < Steps.size(); ++I) {
      const StepColumn &S = Steps[I];
      int Top = RowTop(S.Row);
      Out << "<g class=\"step\" data-step-index=\"" << I << "\" data-step=\"" << Escaped(S.Name) << "\" data-row=\""
          << S.Row << "\">\n";
      Out << "<rect class=\"" << (I % 2 == 0 ? "column-even" : "column-odd") << "\" x=\"" << S.X << "\" y=\"" << Top
          << "\" width=\"" << S.Width << "\" height=\"" << RowHeight << "\"/>\n";
      Text(S.X + 8, Top + 16, "step-name", S.Name);
      Text(S.X + 8, Top + 30, "step-number", "step " + std::to_string(I + 1) + " of " + std::to_string(Steps.size()));
      if (S.Groups.empty()) {
        Text(S.X + 8, Top + StepHeaderHeight + 20, "none", "nothing ran");
      }
      Out << "</g>\n";
    }
  }

  void Lane(int Top, const std::string &Label, const std::string &Sub) {
    Out << "<line class=\"lane-line\" x1=\"0\" y1=\"" << Top << "\" x2=\"" << Width << "\" y2=\"" << Top << "\"/>\n";
    Text(12, Top + 18, "lane-label", Label);
    if (!Sub.empty()) {
      Text(12, Top + 32, "lane-tpl", Sub);
    }
  }

  void Lanes() {
    for (size_t Row = 0; Row < Rows; ++Row) {
      Lane(RowTop(Row), "", Rows > 1 ? "row " + std::to_string(Row + 1) + " of " + std::to_string(Rows) : "");
      for (int Tpl : Tpls) {
        Lane(LaneTop(Tpl, Row), TplName(Tpl), Tpl == TplApplication ? "entry point, RunHooks" : "notifications");
      }
      Lane(CallLaneTop(Row), "service calls", "orange: failed");
      if (HasTrace) {
        Lane(HardwareLaneTop(Row), "hardware accesses", "memory, I/O, PCI config");
      }
      Lane(ViolationLaneTop(Row), "violations", "invariants broken");
      Lane(ViolationLaneTop(Row) + ViolationLaneHeight, "", "");
    }
  }

  std::string CallTitle(const json &C) const {
    std::string T = StringAt(C, "name") + "(";
    if (C.contains("fields") && C["fields"].is_array()) {
      for (const json &F : C["fields"]) {
        T += (&F != &C["fields"][0] ? ", " : "") + (F.is_string() ? F.get<std::string>() : F.dump());
      }
    }
    T += ")";
    std::string Status = StringAt(C, "status");
    if (!Status.empty()) {
      T += " = " + Status;
    }
    if (C.value("injected", false)) {
      T += " (injected)";
    } else if (EndsDrain(C)) {
      T += " (no handle left: the expected end of the drain)";
    }
    return T;
  }

  void Groups() {
    const json &Notifications = List("notifications");
    const json &Calls = List("calls");
    for (const CodeGroup &G : Code) {
      int Top = LaneTop(G.Tpl, RowOf(G));
      Out << "<g class=\"code-group\" data-step-index=\"" << G.Step << "\" data-context=\"" << Escaped(G.Context)
          << "\">\n";
      size_t Bars = std::max<size_t>(1, G.Notifications.size());
      double BarWidth = (G.Width - 4.0 * static_cast<double>(Bars - 1)) / static_cast<double>(Bars);
      for (size_t B = 0; B < Bars; ++B) {
        int X = G.X + static_cast<int>(B * (BarWidth + 4));
        if (G.Notifications.empty()) {
          Out << "<rect class=\"code\" x=\"" << X << "\" y=\"" << Top + 8 << "\" width=\"" << static_cast<int>(BarWidth)
              << "\" height=\"" << BarHeight << "\" rx=\"3\"><title>" << Escaped(G.Function) << " ("
              << Escaped(G.Context) << ")</title></rect>\n";
          continue;
        }
        size_t I = G.Notifications[B];
        const json &N = Notifications[I];
        Out << "<rect class=\"notification\" data-notification=\"" << I << "\" data-event=\"" << N.value("event", 0)
            << "\" data-tpl=\"" << N.value("tpl", 0) << "\" data-step-index=\"" << G.Step << "\" x=\"" << X
            << "\" y=\"" << Top + 8 << "\" width=\"" << static_cast<int>(BarWidth) << "\" height=\"" << BarHeight
            << "\" rx=\"3\"><title>" << Escaped(G.Function) << ": notification " << I << ", event "
            << N.value("event", 0) << " at " << TplName(N.value("tpl", 0)) << "</title></rect>\n";
        if (Bars > 1 && BarWidth >= 30) {
          Out << "<text x=\"" << X + 4 << "\" y=\"" << Top + 21 << "\" class=\"small\" fill=\"#fff\" "
              << "style=\"fill:#fff\">" << B + 1 << "</text>\n";
        }
      }
      std::vector<std::string> Lines = GroupLines(G);
      for (size_t L = 0; L < Lines.size(); ++L) {
        std::string Class = L == 0 ? "fn" : (Lines[L].rfind("\u2192 ", 0) == 0 ? "hook" : "small");
        if (Lines[L] == "hooks: none") {
          Class = "none";
        }
        Text(G.X + 2, Top + 8 + BarHeight + 15 + static_cast<int>(L) * 15, Class, Lines[L]);
      }
      CallTicks(G, Calls);
      if (HasTrace) {
        AccessTicks(G);
      }
      Out << "</g>\n";
    }
  }

  // Layout reserves width for this label and CallTicks draws it, so a longer label widens the
  // group by itself.
  static std::string FaultLabel(const json &C) {
    return "\u26a1 " + StringAt(C, "name") + " \u2192 " + StringAt(C, "status") + " (injected)";
  }

  void CallTicks(const CodeGroup &G, const json &Calls) {
    int CallLaneTop = this->CallLaneTop(RowOf(G));
    size_t Count = G.Calls.size();
    if (Count == 0) {
      Text(G.X + 2, CallLaneTop + 48, "none", "no calls");
      return;
    }
    size_t Failed = 0;
    int LabelY = CallLaneTop + 48 + FaultLineHeight;
    for (size_t K = 0; K < Count; ++K) {
      const json &C = Calls[G.Calls[K]];
      int X = G.X + static_cast<int>((K + 0.5) * G.Width / static_cast<double>(Count));
      std::string Status = StringAt(C, "status");
      bool Injected = C.value("injected", false);
      bool DrainEnd = EndsDrain(C);
      bool Failure = !Status.empty() && Status != "EFI_SUCCESS" && !DrainEnd;
      Failed += Failure && !Injected ? 1 : 0;
      std::string Title = "<title>" + Escaped(CallTitle(C)) + "</title>";
      if (Injected) {
        Out << "<path class=\"fault\" data-call=\"" << G.Calls[K] << "\" d=\"M" << X << " " << CallLaneTop + 4
            << " l6 12 h-12 z\">"
            << Title << "</path>\n";
        Out << "<line class=\"call-failed\" x1=\"" << X << "\" y1=\"" << CallLaneTop + 16 << "\" x2=\"" << X
            << "\" y2=\"" << CallLaneTop + 34 << "\"/>\n";
        Text(G.X + 2, LabelY, "fault-label", FaultLabel(C));
        LabelY += FaultLineHeight;
        continue;
      }
      Out << "<line class=\"" << (Failure ? "call-failed" : DrainEnd ? "call-drain-end" : "call") << "\" data-call=\"" << G.Calls[K] << "\" x1=\""
          << X << "\" y1=\"" << CallLaneTop + (Failure ? 10 : 16) << "\" x2=\"" << X << "\" y2=\"" << CallLaneTop + 34
          << "\">" << Title << "</line>\n";
    }
    {
      std::string Summary = std::to_string(Count) + (Count == 1 ? " call" : " calls");
      if (Failed != 0) {
        Summary += ", " + std::to_string(Failed) + " failed";
      }
      Text(G.X + 2, CallLaneTop + 48, "small", Summary);
    }
  }

  void AccessTicks(const CodeGroup &G) {
    int HardwareLaneTop = this->HardwareLaneTop(RowOf(G));
    size_t Count = G.HardwareAccesses;
    if (Count == 0) {
      return;
    }
    // One tick per access while they fit, a dense band beyond that; the number says how many.
    size_t Ticks = std::min<size_t>(Count, static_cast<size_t>(G.Width / 2));
    Out << "<path class=\"access\" d=\"";
    for (size_t K = 0; K < Ticks; ++K) {
      int X = G.X + static_cast<int>((K + 0.5) * G.Width / static_cast<double>(Ticks));
      Out << "M" << X << " " << HardwareLaneTop + 6 << " v14 ";
    }
    Out << "\"><title>" << Count << " hardware accesses</title></path>\n";
    Text(G.X + 2, HardwareLaneTop + 36, "small", std::to_string(Count) + (Count == 1 ? " access" : " accesses"));
  }

  void ViolationMarks() {
    const json &Violations = List("violations");
    for (const StepColumn &S : Steps) {
      int ViolationLaneTop = this->ViolationLaneTop(S.Row);
      if (S.Violations.empty()) {
        Text(S.X + 8, ViolationLaneTop + 20, "none", "none");
        continue;
      }
      int PerRow = std::max(1, (S.Width - 16) / MarkSpacing);
      std::map<std::string, size_t> Kinds;
      size_t FromFaults = 0;
      for (size_t K = 0; K < S.Violations.size(); ++K) {
        const json &V = Violations[S.Violations[K]];
        bool Caused = V.value("caused_by_injected_fault", false);
        FromFaults += Caused ? 1 : 0;
        ++Kinds[StringAt(V, "kind")];
        int X = S.X + 12 + static_cast<int>(K % PerRow) * MarkSpacing;
        int Y = ViolationLaneTop + 10 + static_cast<int>(K / PerRow) * MarkSpacing;
        Out << "<path class=\"" << (Caused ? "violation-from-fault" : "violation") << "\" data-violation=\""
            << S.Violations[K] << "\" d=\"M" << X << " " << Y << " l4 4 l-4 4 l-4 -4 z\"><title>"
            << Escaped(StringAt(V, "kind") + ": " + StringAt(V, "message")) << "</title></path>\n";
      }
      std::string Summary;
      for (const auto &[Kind, Count] : Kinds) {
        Summary += (Summary.empty() ? "" : ", ") + Kind + " \u00d7" + std::to_string(Count);
      }
      if (FromFaults == S.Violations.size()) {
        Summary += " (from injected faults)";
      } else if (FromFaults != 0) {
        Summary += " (" + std::to_string(FromFaults) + " from injected faults)";
      }
      int Rows = (static_cast<int>(S.Violations.size()) + PerRow - 1) / PerRow;
      Text(S.X + 8, ViolationLaneTop + 10 + Rows * MarkSpacing + 12, "violation-text", Summary);
    }
  }

  void Legend() {
    int Y = LegendTop + 8;
    // The entries are placed by fixed steps, so a longer text needs a larger step after it.
    int X = 16;
    Out << "<g class=\"legend\">\n";
    Out << "<rect class=\"notification\" x=\"" << X << "\" y=\"" << Y - 10 << "\" width=\"24\" height=\"12\"/>\n";
    Text(X + 30, Y, "small", "a notification of the driver (one bar per run)");
    X += 300;
    Out << "<rect class=\"code\" x=\"" << X << "\" y=\"" << Y - 10 << "\" width=\"24\" height=\"12\"/>\n";
    Text(X + 30, Y, "small", "the entry point or RunHooks");
    X += 210;
    Out << "<path class=\"fault\" d=\"M" << X + 6 << " " << Y - 11 << " l6 12 h-12 z\"/>\n";
    Text(X + 18, Y, "small", "an injected fault");
    X += 130;
    Out << "<path class=\"violation\" d=\"M" << X + 4 << " " << Y - 9 << " l4 4 l-4 4 l-4 -4 z\"/>\n";
    Text(X + 14, Y, "small", "a violation (pale: caused by an injected fault)");
    Text(16, Y + 20, "small", "Hover a bar, tick or mark for its details; every label is text and can be selected.");
    Out << "</g>\n";
  }
};

// Walks a hook table up to its null entry, which has to be there to end the loop. A table with
// nothing before it gives an empty list, shown as "hooks: none".
std::vector<std::string> Named(const EventHook *Hooks) {
  std::vector<std::string> Names;
  for (; *Hooks != nullptr; ++Hooks) {
    Names.push_back(sim::FunctionName(reinterpret_cast<const void *>(*Hooks)));
  }
  return Names;
}

}  // namespace

HookNames DriverHookNames() {
  HookNames Names;
  std::vector<std::string> Entry;
  for (const EntryHook *H = EntryHooks; *H != nullptr; ++H) {
    Entry.push_back(sim::FunctionName(reinterpret_cast<const void *>(*H)));
  }
  Names["entry point"] = Entry;
  std::vector<std::string> Interface;
  for (const InterfaceHook *H = InterfaceHooks; *H != nullptr; ++H) {
    Interface.push_back(sim::FunctionName(reinterpret_cast<const void *>(*H)));
  }
  Names["RunHooks"] = Interface;
  Names["RunLegacyBootHooks"] = Named(LegacyBootHooks);
  Names["RunReadyToBootHooks"] = Named(ReadyToBootHooks);
  Names["RunMilestoneAHooks"] = Named(MilestoneAHooks);
  Names["RunMilestoneBHooks"] = Named(MilestoneBHooks);
  Names["RunMilestoneCHooks"] = Named(MilestoneCHooks);
  // A report without function names (the real-firmware run's) names what signals each event instead.
  Names["EventLegacyBoot"] = Names["RunLegacyBootHooks"];
  // These copies come after the lists above: read earlier, operator[] would insert an empty list
  // and the picture would show no hooks.
  Names["EventGroupReadyToBoot"] = Names["RunReadyToBootHooks"];
  Names["MilestoneAProtocol"] = Names["RunMilestoneAHooks"];
  Names["MilestoneBProtocol"] = Names["RunMilestoneBHooks"];
  Names["MilestoneCProtocol"] = Names["RunMilestoneCHooks"];
  return Names;
}

EventFunctions DriverEventFunctions() {
  sim::Simulator Reference(sim::ReferenceBoard());
  Reference.Boot();
  EventFunctions Functions;
  for (const json &Event : sim::BuildReport(Reference, false).value("events", json::array())) {
    std::string Trigger = StringAt(Event, "group");
    if (Trigger.empty() && Event.contains("protocol_notify") && !Event["protocol_notify"].empty()) {
      Trigger = Event["protocol_notify"][0].get<std::string>();
    }
    std::string Function = StringAt(Event, "function");
    if (!Trigger.empty() && !Function.empty()) {
      Functions.emplace(Trigger, Function);
    }
  }
  return Functions;
}

bool NamesFunctions(const nlohmann::json &Report) {
  auto Notifications = Report.find("notifications");
  if (Notifications == Report.end() || !Notifications->is_array()) {
    return true;
  }
  return std::all_of(Notifications->begin(), Notifications->end(),
                     [](const json &N) { return !N.is_object() || N.contains("function"); });
}

std::string RenderTimelineSvg(const nlohmann::json &Report, const HookNames &Hooks, const EventFunctions &Functions) {
  return Timeline(Report, Hooks, Functions).Svg();
}

}  // namespace boardsim
