// The text report, drawn from the report document alone: every line below reads a key of the
// document, so the text shows nothing that the JSON report does not hold, and the same renderer
// reads any document of that shape. A section whose part the board does not have says so.
#include <cstdio>
#include <sstream>
#include <string>

#include "sim/report.h"

namespace sim {

using nlohmann::json;

namespace {

const json &Empty() {
  static const json E;
  return E;
}

// The value at Key, or null when the object has no such key (or is no object).
const json &At(const json &Object, const char *Key) {
  if (!Object.is_object()) {
    return Empty();
  }
  auto It = Object.find(Key);
  return It == Object.end() ? Empty() : *It;
}

std::string Text(const json &V, const std::string &Absent = "none") {
  if (V.is_string()) return V.get<std::string>();
  if (V.is_null()) return Absent;
  if (V.is_boolean()) return V.get<bool>() ? "yes" : "no";
  return V.dump();
}

uint64_t HexNumber(const json &V) {
  if (V.is_number_unsigned()) return V.get<uint64_t>();
  if (V.is_string()) return std::stoull(V.get<std::string>(), nullptr, 16);
  return 0;
}

bool Flag(const json &V) { return V.is_boolean() && V.get<bool>(); }

const json &Items(const json &V) {
  static const json None = json::array();
  return V.is_array() ? V : None;
}

// UEFI 2.10, 8.2: the attribute bits of a variable.
std::string Attributes(const json &V) {
  static const struct {
    uint64_t Bit;
    const char *Name;
  } Bits[] = {{0x1, "NON_VOLATILE"},
              {0x2, "BOOTSERVICE_ACCESS"},
              {0x4, "RUNTIME_ACCESS"},
              {0x8, "HARDWARE_ERROR_RECORD"},
              {0x10, "AUTHENTICATED_WRITE_ACCESS"},
              {0x20, "TIME_BASED_AUTHENTICATED_WRITE_ACCESS"},
              {0x40, "APPEND_WRITE"}};
  uint64_t A = HexNumber(V);
  std::string Out;
  for (const auto &B : Bits) {
    if ((A & B.Bit) != 0) {
      Out += (Out.empty() ? "" : "|") + std::string(B.Name);
      A &= ~B.Bit;
    }
  }
  if (A != 0) {
    char Rest[24];
    std::snprintf(Rest, sizeof Rest, "0x%llX", static_cast<unsigned long long>(A));
    Out += (Out.empty() ? "" : "|") + std::string(Rest);
  }
  return Text(V) + " (" + (Out.empty() ? "none" : Out) + ")";
}

std::string Tpl(const json &V) { return V.is_number() ? TplName(V.get<uint64_t>()) : Text(V); }

std::string Shortened(const std::string &Bytes) { return Bytes.size() > 64 ? Bytes.substr(0, 64) + "..." : Bytes; }

// Why a variable write was refused, where the document says it.
std::string RefusalReason(const json &R, const json &V) {
  if (Text(At(V, "status")) == "EFI_INVALID_PARAMETER" && Text(At(V, "guid_name")) == "EfiGlobalVariable" &&
      Flag(At(R, "global_variable_namespace_rule"))) {
    return " (this firmware profile stores under EFI_GLOBAL_VARIABLE only the names UEFI defines, as OVMF does; "
           "the board's own firmware stores this one)";
  }
  return "";
}

void Verdict(const json &R, std::ostream &Out) {
  const json &V = At(R, "verdict");
  Out << "Verdict: entry point " << Text(At(V, "entry"))
      << (Flag(At(V, "unloaded")) ? " (driver unloaded by the firmware)" : "") << "; " << Text(At(V, "violations"))
      << " invariant violation(s)";
  if (At(V, "violations_caused_by_faults").is_number() && At(V, "violations_caused_by_faults").get<uint64_t>() != 0) {
    Out << " and " << At(V, "violations_caused_by_faults") << " caused by injected faults";
  }
  Out << "\n";
  if (Items(At(V, "faults")).empty()) Out << "  no fault injected\n";
  for (const auto &F : Items(At(V, "faults"))) {
    uint64_t Call = At(F, "call").is_number() ? At(F, "call").get<uint64_t>() : 0;
    Out << "  fault: " << Text(At(F, "service")) << " call " << (Call == 0 ? std::string("every") : std::to_string(Call))
        << " -> " << Text(At(F, "status")) << (Flag(At(F, "fired")) ? ", fired" : ", NEVER FIRED") << "\n";
  }
  Out << "Board " << Text(At(R, "board")) << " (firmware profile " << Text(At(R, "firmware_profile")) << ")\n";
}

void Variables(const json &R, std::ostream &Out) {
  Out << "\nVariables written by the driver:\n";
  if (Items(At(R, "variables_written")).empty()) Out << "  none\n";
  bool SetupShown = R.contains("setup_changes");
  for (const auto &V : Items(At(R, "variables_written"))) {
    Out << "  \"" << Text(At(V, "name")) << "\" " << Text(At(V, "guid_name")) << " {" << Text(At(V, "guid"))
        << "} attributes " << Attributes(At(V, "attributes")) << ", " << Text(At(V, "size")) << " byte(s): ";
    if (Text(At(V, "name")) == "Setup" && SetupShown) {
      // The whole record is in the JSON report; the text shows what the boot changed in it.
      Out << "changed bytes below";
    } else {
      Out << Shortened(Text(At(V, "data"), ""));
    }
    Out << " -> " << Text(At(V, "status")) << RefusalReason(R, V) << "\n";
  }
  if (SetupShown) {
    Out << "\n\"Setup\" against the record stored before the boot:";
    if (Items(At(R, "setup_changes")).empty()) Out << " unchanged";
    Out << "\n";
    for (const auto &C : Items(At(R, "setup_changes"))) {
      Out << "  offset " << HexNumber(At(C, "address")) << ": " << Text(At(C, "before")) << " -> "
          << Text(At(C, "after")) << "\n";
    }
  }
}

void NvsPage(const json &R, std::ostream &Out) {
  Out << "\nShared NVS page:\n";
  const json &P = At(R, "nvs_page");
  if (!Flag(At(P, "allocated"))) {
    Out << "  not allocated\n";
    return;
  }
  Out << "  " << Text(At(P, "address")) << ", " << Text(At(P, "pages")) << " page(s) of "
      << Text(At(P, "memory_map_type")) << ", below 4 GiB: " << Text(At(P, "below_4gib"))
      << "\n  first bytes: " << Text(At(P, "first_bytes")) << " (" << Text(At(P, "cleared_bytes"))
      << " leading zero bytes)\n";
}

void Events(const json &R, std::ostream &Out) {
  Out << "\nEvents and notifications armed by the driver:\n";
  if (Items(At(R, "events")).empty()) Out << "  none\n";
  for (const auto &E : Items(At(R, "events"))) {
    Out << "  event " << Text(At(E, "index")) << ": "
        << (At(E, "function").is_string() ? Text(At(E, "function")) : Text(At(E, "notify"))) << " at "
        << Tpl(At(E, "tpl"));
    if (At(E, "group").is_string()) Out << ", group " << Text(At(E, "group"));
    for (const auto &G : Items(At(E, "protocol_notify"))) Out << ", on installation of " << Text(G);
    Out << ", ran " << Text(At(E, "runs")) << " time(s)" << (Flag(At(E, "closed")) ? ", closed" : "") << "\n";
  }
  Out << "\nHook interface: ";
  const json &H = At(R, "hook_interface");
  if (Flag(At(H, "installed"))) {
    Out << "installed on " << Text(At(H, "handles")) << " handle(s)"
        << (Flag(At(H, "handle_matches")) ? " (Handle member matches)" : " (Handle member DIFFERS)") << "\n";
  } else {
    Out << "not installed\n";
  }
  Out << "\nNotifications run:\n";
  if (Items(At(R, "notifications")).empty()) Out << "  none\n";
  for (const auto &N : Items(At(R, "notifications"))) {
    Out << "  event " << Text(At(N, "event")) << ": " << Text(At(N, "function"), "a driver function") << " at "
        << Tpl(At(N, "tpl")) << " during " << Text(At(N, "during_step")) << "\n";
  }
  Out << "\nConfiguration table:\n";
  if (Items(At(R, "configuration_table")).empty()) Out << "  empty\n";
  for (const auto &C : Items(At(R, "configuration_table"))) {
    Out << "  " << Text(At(C, "guid_name")) << " {" << Text(At(C, "guid")) << "}\n";
  }
  Out << "\nVariables stored at the end of the boot:\n";
  if (Items(At(R, "variables")).empty()) Out << "  none\n";
  for (const auto &V : Items(At(R, "variables"))) {
    Out << "  \"" << Text(At(V, "name")) << "\" " << Text(At(V, "guid_name"));
    if (Text(At(V, "status")) != "EFI_SUCCESS") {
      Out << ": " << Text(At(V, "status")) << "\n";
      continue;
    }
    Out << " attributes " << Attributes(At(V, "attributes")) << ", " << Text(At(V, "size"))
        << " byte(s): " << Shortened(Text(At(V, "data"), "")) << "\n";
  }
}

void ByteRuns(const json &Runs, std::ostream &Out) {
  for (const auto &C : Items(Runs)) {
    std::string Address = Text(At(C, "address"));
    Out << "  " << Address << "  - " << Text(At(C, "before")) << "\n"
        << std::string(2 + Address.size(), ' ') << "  + " << Text(At(C, "after")) << "\n";
  }
}

void Legacy(const json &A, std::ostream &Out) {
  const json &L = At(A, "legacy");
  if (L.is_null()) {
    Out << "\nLegacy BIOS: the board has no legacy services\n";
    return;
  }
  Out << "\nLegacy F segment: ";
  const json &Changes = Items(At(L, "fsegment_changes"));
  if (Changes.empty()) {
    Out << "unchanged\n";
  } else {
    Out << Changes.size() << " changed run(s)\n";
    ByteRuns(Changes, Out);
  }
  if (Flag(At(L, "window_open_at_end"))) Out << "  the window is still open at the end of the boot\n";
  if (At(L, "pam0_writes").is_array()) {
    Out << "  legacy-region register (PAM0) writes:";
    if (At(L, "pam0_writes").empty()) Out << " none";
    for (const auto &W : At(L, "pam0_writes")) Out << " " << Text(W);
    Out << "\n";
  }
  const json &I = At(L, "identity");
  Out << "\nLegacy identity: ";
  if (I.is_null()) {
    Out << "no legacy image given, nothing to decode\n";
  } else {
    Out << "image signature " << (Flag(At(I, "image_signature")) ? "$VOR" : "absent");
    if (Flag(At(I, "bv_record"))) {
      Out << "; $BV# identifier \"" << Text(At(I, "bv_identifier")) << "\", check byte " << Text(At(I, "bv_check_byte"));
    } else {
      Out << "; no $BV# record";
    }
    Out << "\n  identity record at 0xFE840: " << Text(At(I, "identity_record")) << "\n  project name at 0xFE082: \""
        << Text(At(I, "project_name"), "") << "\"\n";
  }
  const json &D = At(L, "optical_drive_descriptor");
  Out << "\nOptical drive descriptor: ";
  if (I.is_null()) {
    Out << "no legacy image given\n";
  } else if (D.is_null()) {
    Out << "no \"ODD$\" record in the image\n";
  } else if (!Flag(At(D, "fits"))) {
    Out << "\"ODD$\" at " << Text(At(D, "address")) << " runs past the F segment\n";
  } else if (!Flag(At(D, "changed"))) {
    // Its bytes are the image's own: decoding them would describe a drive the boot never found.
    Out << "\"ODD$\" at " << Text(At(D, "address"))
        << " left as the image holds it (the driver wrote nothing: no CD-ROM in the BBS table, or the hook did not "
           "get that far)\n";
  } else {
    Out << "\"ODD$\" at " << Text(At(D, "address")) << ", controller "
        << Text(At(D, "controller"), "of unknown kind " + Text(At(D, "controller_kind")));
    if (At(D, "pci_location").is_string()) {
      bool Secondary = At(D, "secondary_command_base").is_string();
      Out << " at PCI " << Text(At(D, "pci_location")) << ", " << (Secondary ? "secondary" : "primary")
          << " channel, " << (Flag(At(D, "drive_select")) || Text(At(D, "drive_select")) == "1" ? "slave" : "master")
          << " drive; command base " << Text(At(D, Secondary ? "secondary_command_base" : "primary_command_base"))
          << ", control base " << Text(At(D, Secondary ? "secondary_control_base" : "primary_control_base"));
    }
    Out << "\n";
  }
  Out << "\nBBS entries removed:";
  if (Items(At(L, "removals")).empty()) Out << " none";
  Out << "\n";
  for (const auto &C : Items(At(L, "removals"))) {
    Out << "  RemoveBbsEntry(" << Text(At(C, "index")) << ") -> " << Text(At(C, "status"))
        << (Flag(At(C, "injected")) ? " [injected]" : "");
    if (At(C, "entry").is_string()) Out << ": " << Text(At(C, "entry"));
    Out << "\n";
  }
  const json &Entries = Items(At(L, "bbs_table"));
  Out << "\nBBS table at the end of the boot (" << Entries.size() << " entries):\n";
  size_t Index = 0;
  for (const auto &E : Entries) {
    if (Index == 16 && Entries.size() > 20) {
      Out << "  ... " << Entries.size() - 16 << " more (see --format json)\n";
      break;
    }
    Out << "  [" << Index++ << "] type " << Text(At(E, "device_type")) << " at " << Text(At(E, "location"))
        << " class " << Text(At(E, "class")) << "/" << Text(At(E, "subclass")) << ", priority "
        << Text(At(E, "boot_priority")) << ", " << Text(At(E, "handle"), "no handle") << "\n";
  }
}

void Acpi(const json &A, std::ostream &Out) {
  const json &P = At(A, "acpi");
  if (P.is_null()) {
    Out << "\nACPI: the board serves no ACPI tables\n";
    return;
  }
  Out << "\nACPI tables served by GetAcpiTable:";
  if (Items(At(P, "tables")).empty()) Out << " none";
  for (const auto &T : Items(At(P, "tables"))) Out << " " << Text(T);
  Out << "\n";
  const json &D = At(P, "dsdt");
  if (D.is_null()) {
    Out << "DSDT: none\n";
    return;
  }
  Out << "DSDT, " << Text(At(D, "length")) << " bytes: checksum valid before: " << Text(At(D, "valid_checksum_before"))
      << ", after: " << (Flag(At(D, "valid_checksum_after")) ? "yes" : "NO") << "\n";
  if (Items(At(D, "changes")).empty()) Out << "  unchanged (the checksum byte aside)\n";
  ByteRuns(At(D, "changes"), Out);
}

void Lan(const json &A, std::ostream &Out) {
  const json &L = At(A, "onboard_lan");
  Out << "\nOnboard LAN controller: ";
  if (L.is_null()) {
    Out << "absent\n";
    return;
  }
  Out << "vendor " << Text(At(L, "vendor_id")) << ", class " << Text(At(L, "class_code")) << ", ";
  const json &Bars = Items(At(L, "bars"));
  if (Bars.empty()) Out << "no BAR";
  for (size_t I = 0; I < Bars.size(); ++I) {
    const json &B = Bars[I];
    Out << (I == 0 ? "" : ", ") << "BAR" << Text(At(B, "bar")) << " " << Text(At(B, "space"));
    if (At(B, "width").is_string()) {
      Out << " " << Text(At(B, "width")) << (Flag(At(B, "prefetchable")) ? " prefetchable" : "");
    }
    Out << " at " << Text(At(B, "address"));
  }
  Out << ", station address " << Text(At(L, "station_address")) << "\n  command byte " << Text(At(L, "command_at_start"))
      << " at start, " << Text(At(L, "command_at_end")) << " at the end; writes:";
  if (Items(At(L, "command_writes")).empty()) Out << " none";
  for (const auto &W : Items(At(L, "command_writes"))) Out << " " << Text(W);
  Out << "\n  station address in \"Setup\" at offset: "
      << (At(L, "station_address_in_setup_at").is_number() && At(L, "station_address_in_setup_at").get<int64_t>() >= 0
              ? Text(At(L, "station_address_in_setup_at"))
              : std::string("not there"))
      << "\n";
}

void TokensAndServices(const json &A, std::ostream &Out) {
  const json &T = At(A, "tokens");
  Out << "\nToken store:";
  if (T.is_null()) {
    Out << " not part of the board\n";
  } else {
    Out << "\n";
    if (Items(At(T, "accesses")).empty()) Out << "  no reads or writes\n";
    for (const auto &X : Items(At(T, "accesses"))) {
      std::string Value = Text(At(X, "value"), "");
      Out << "  " << Text(At(X, "access")) << " token " << Text(At(X, "token")) << ", size " << Text(At(X, "size"))
          << (Flag(At(X, "namespace_ok")) ? "" : ", foreign namespace") << ": " << (Value.empty() ? "-" : Value)
          << " -> " << Text(At(X, "status")) << "\n";
    }
    Out << "  values at the end:";
    if (Items(At(T, "values_at_end")).empty()) Out << " none";
    for (const auto &V : Items(At(T, "values_at_end"))) Out << " " << Text(At(V, "token")) << "=" << Text(At(V, "value"));
    Out << "\n";
  }
  const json &P = At(A, "platform_services");
  Out << "\nPlatform services: ";
  if (P.is_null()) {
    Out << "not part of the board\n";
    return;
  }
  Out << "InvokeService calls:";
  if (Items(At(P, "invoke_service_calls")).empty()) Out << " none";
  Out << "\n";
  for (const auto &C : Items(At(P, "invoke_service_calls"))) {
    Out << "  request " << Text(At(C, "request"), "NULL") << ", flag " << (Flag(At(C, "flag")) ? "TRUE" : "FALSE")
        << " -> " << Text(At(C, "status")) << "\n";
  }
}

// The readable text of mailbox report Index ("storage #0, group 1"), from "mailbox"."reports".
std::string MailboxReportText(const json &Mailbox, const json &Index) {
  const json &Reports = Items(At(Mailbox, "reports"));
  if (!Index.is_number() || Index.get<size_t>() >= Reports.size()) return "report " + Text(Index);
  return Text(At(Reports[Index.get<size_t>()], "text"));
}

void Devices(const json &A, std::ostream &Out) {
  const json &D = At(A, "devices");
  if (D.is_null()) {
    Out << "\nDevices: the board has none of the device interfaces\n";
    return;
  }
  const json &M = At(D, "mailbox");
  Out << "\nBoard controller reports (mailbox 0x910/0x911):\n";
  if (M.is_null()) {
    Out << "  the mailbox is not seen on this side\n";
  } else {
    if (Items(At(M, "reports")).empty()) Out << "  none\n";
    size_t Index = 0;
    for (const auto &Rep : Items(At(M, "reports"))) {
      Out << "  [" << Index++ << "] " << Text(At(Rep, "text")) << "  [kind " << Text(At(Rep, "kind"))
          << ", registers 19-21 =";
      for (const auto &P : Items(At(Rep, "parameters"))) Out << " " << Text(P, "-");
      uint64_t Reads = At(Rep, "status_reads").is_number() ? At(Rep, "status_reads").get<uint64_t>() : 0;
      Out << "; " << Reads << " status read(s)" << (Reads >= 10 ? ", the controller stayed busy" : "") << "]\n";
    }
    if (At(M, "unsubmitted_writes").is_number() && At(M, "unsubmitted_writes").get<uint64_t>() != 0) {
      Out << "  " << At(M, "unsubmitted_writes") << " register write(s) never submitted\n";
    }
  }
  if (D.contains("slots")) {
    Out << "\nSlot table (record -> bridge -> device behind it -> mailbox report the driver sent for it):\n";
    if (Items(At(D, "slots")).empty()) Out << "  no record\n";
    for (const auto &S : Items(At(D, "slots"))) {
      Out << "  record " << Text(At(S, "record")) << " (tag " << Text(At(S, "entry_tag")) << ", slot "
          << Text(At(S, "slot_number")) << "): bridge " << Text(At(S, "bridge"));
      if (!Flag(At(S, "bridge_present"))) {
        Out << " (no function there)";
      } else {
        Out << " -> " << Text(At(S, "device"));
        if (Flag(At(S, "device_present"))) {
          Out << " vendor " << Text(At(S, "device_vendor_id")) << " class " << Text(At(S, "device_class_code"));
        } else {
          Out << " (no function there)";
        }
      }
      if (At(S, "mailbox_reports").is_array()) {
        Out << " -> ";
        if (At(S, "mailbox_reports").empty()) Out << "no report of its own";
        bool First = true;
        for (const auto &I : At(S, "mailbox_reports")) {
          Out << (First ? "" : "; ") << MailboxReportText(M, I);
          First = false;
        }
      }
      Out << "\n";
    }
    for (const auto &I : Items(At(D, "mailbox_reports_for_the_whole_table"))) {
      Out << "  for the whole table: " << MailboxReportText(M, I) << "\n";
    }
  } else {
    Out << "\nSlot table: the board publishes none\n";
  }
  Out << "\nStorage-controller rendezvous:\n";
  if (Items(At(D, "connected")).empty()) Out << "  nothing connected\n";
  for (const auto &C : Items(At(D, "connected"))) {
    Out << "  connected " << Text(At(C, "controller"), "a handle that is no PCI function") << " (recursive "
        << (Flag(At(C, "recursive")) ? "TRUE" : "FALSE") << ") -> " << Text(At(C, "status")) << "\n";
  }
  for (const auto &Q : Items(At(D, "handle_queries"))) {
    Out << "  PlatformHandleQuery(mode " << Text(At(Q, "mode")) << ", type " << Text(At(Q, "type")) << ") -> "
        << Text(At(Q, "status")) << "\n";
  }
  for (const auto &G : Items(At(D, "group_members"))) {
    Out << "  StorageReadyGroup member at " << Tpl(At(G, "tpl")) << " ran " << Items(At(G, "ran_during")).size()
        << " time(s)";
    for (const auto &S : Items(At(G, "ran_during"))) Out << ", during " << Text(S);
    Out << "\n";
  }
  Out << "\nDevice records (flag before -> after):\n";
  if (Items(At(D, "device_records")).empty()) Out << "  none\n";
  for (const auto &E : Items(At(D, "device_records"))) {
    Out << "  " << Text(At(E, "location"), "a record of no PCI function") << ": " << Text(At(E, "flag_before"))
        << " -> " << Text(At(E, "flag_after"))
        << (At(E, "installations").is_number() && At(E, "installations").get<uint64_t>() == 0 ? " (never installed)"
                                                                                              : "")
        << (Flag(At(E, "other_bytes_unchanged")) ? "" : ", OTHER BYTES CHANGED") << "\n";
  }
}

}  // namespace

std::string RenderTextReport(const json &R) {
  std::ostringstream Out;
  Verdict(R, Out);
  Variables(R, Out);
  NvsPage(R, Out);
  Events(R, Out);
  const json &A = At(R, "areas");
  Legacy(A, Out);
  Acpi(A, Out);
  Lan(A, Out);
  TokensAndServices(A, Out);
  Devices(A, Out);
  if (At(R, "virtual_time_us").is_number()) Out << "\nVirtual time: " << At(R, "virtual_time_us") << " us\n";
  Out << "\nInvariant violations: "
      << (Items(At(R, "violations")).empty() ? "none" : std::to_string(At(R, "violations").size())) << "\n";
  for (const auto &V : Items(At(R, "violations"))) {
    Out << "  [" << Text(At(V, "kind")) << "] " << Text(At(V, "message"))
        << (Flag(At(V, "caused_by_injected_fault")) ? " (consequence of an injected fault)" : "") << "\n";
  }
  if (At(R, "trace").is_array()) {
    Out << "\nTrace:\n";
    for (const auto &T : At(R, "trace")) Out << "  " << Text(T) << "\n";
  }
  return Out.str();
}

}  // namespace sim
