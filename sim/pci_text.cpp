/*
 * Turns parts of the finished JSON report back into lines of text: a one-line list of base address
 * registers, and the slot table with what sits behind each bridge. Numbers arrive as hexadecimal
 * strings and mostly go out unchanged; class codes and mailbox writes are parsed again.
 * MailboxText decodes the writes into a board controller report, so that the controller's own
 * Describe supplies the wording.
 */
#include "sim/pci_text.h"

#include <cstdio>

#include "sim/components/board_controller.h"

namespace sim {

using nlohmann::json;

namespace {

uint64_t Number(const json &HexText) { return std::stoull(HexText.get<std::string>(), nullptr, 16); }

// "18=0x4 19=0x0 20=0x1 21=0x0 0=0x57 (storage #0, group 1)": the writes and what the board controller
// reads in them.
std::string MailboxText(const std::string &Writes) {
  struct BoardController::Report R;
  unsigned Register = 0, Value = 0;
  for (size_t At = 0; At < Writes.size();) {
    int Used = 0;
    // %n stores the characters consumed so far and is not counted in the result, so a whole pair
    // gives 2. Text that does not parse comes back as it was, undecoded.
    if (std::sscanf(Writes.c_str() + At, "%u=%x%n", &Register, &Value, &Used) != 2 || Used <= 0) {
      return Writes;
    }
    At += static_cast<size_t>(Used);
    while (At < Writes.size() && Writes[At] == ' ') ++At;
    if (Register == 18) R.Kind = static_cast<uint8_t>(Value);
    // Registers 19 to 21 fill Parameters[0] to [2]. A pair such as 0=0x57 sets nothing but stays
    // in the printed text.
    if (Register >= 19 && Register <= 21) R.Parameters[Register - 19] = static_cast<uint8_t>(Value);
  }
  return Writes + " (" + BoardController::Describe(R) + ")";
}

std::string ClassText(const json &HexText) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%06llX", static_cast<unsigned long long>(Number(HexText)));
  return Buf;
}

}  // namespace

std::string BarsText(const json &Bars) {
  if (Bars.empty()) return "no BAR";
  std::string Out;
  for (const auto &B : Bars) {
    if (!Out.empty()) Out += ", ";
    Out += "BAR" + std::to_string(B["bar"].get<unsigned>()) + " " + B["space"].get<std::string>();
    if (B.contains("width")) {
      Out += " " + B["width"].get<std::string>() + (B["prefetchable"].get<bool>() ? " prefetchable" : "");
    }
    Out += " at " + B["address"].get<std::string>();
  }
  return Out;
}

void RenderSlotMap(const json &R, std::ostream &Out) {
  // Each level is tested before it is indexed, because operator[] on a const json must not be
  // given a missing key.
  if (!R.contains("areas") || !R["areas"].contains("devices") || !R["areas"]["devices"].contains("slots")) return;
  const json &D = R["areas"]["devices"];
  Out << "\nSlot table (record -> bridge -> device behind it -> mailbox report the driver sent for it):\n";
  if (D["slots"].empty()) Out << "  no record\n";
  for (const auto &S : D["slots"]) {
    Out << "  record " << S["record"] << " (tag " << S["entry_tag"].get<std::string>() << ", slot " << S["slot_number"]
        << "): bridge " << S["bridge"].get<std::string>();
    if (!S["bridge_present"].get<bool>()) {
      Out << " (no function there)";
    } else {
      Out << " -> " << S["device"].get<std::string>();
      if (S["device_present"].get<bool>()) {
        Out << " vendor " << S["device_vendor_id"].get<std::string>() << " class " << ClassText(S["device_class_code"]);
      } else {
        Out << " (no function there)";
      }
    }
    if (S.contains("mailbox")) {
      Out << " -> ";
      // An empty list differs from a missing key: without the key, nothing is printed about the
      // mailbox.
      if (S["mailbox"].empty()) Out << "no report of its own";
      for (size_t I = 0; I < S["mailbox"].size(); ++I) {
        Out << (I == 0 ? "" : "; ") << MailboxText(S["mailbox"][I].get<std::string>());
      }
    }
    Out << "\n";
  }
  if (D.contains("mailbox_for_the_whole_table")) {
    for (const auto &W : D["mailbox_for_the_whole_table"]) {
      Out << "  for the whole table: " << MailboxText(W.get<std::string>()) << "\n";
    }
  }
}

}  // namespace sim
