// Every board file the reader refuses, one case a line: the message starts with the JSON path of
// the field at fault, and nothing of the board is used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::StartsWith;

// Holds board texts that ParseBoardFile must refuse, with the start of the message expected for
// each. One loop parses them all and compares the text of the BoardFileError. Most cases give only
// the field at fault, because a section that is left out keeps the reference board's values. The
// cases also pin the order of the checks, since a text with several faults is reported by the
// first one met. A new refusal needs a new line in the table and no new test code.
struct RefusedBoard {
  // What is left out still takes part in the checks. With only 0:1F.2 in "pci", the kept list of
  // targets names 00:1F.5 and is refused. The next case adds that function and is refused at the
  // device records for 02:00.0; adding this one too moves the refusal to the slot table's bridge
  // 00:1C.0, and emptying the slot table moves it to the BBS entry for 00:1F.1. A change to the
  // reference board or to the order of these checks therefore changes which message is expected.
  const char *Text;
  // The path begins with $ for the whole document, then a dot before a field name and a zero-based
  // index in brackets. Where only the path is given, its closing colon matters: "$.pci[0].bars:"
  // accepts a complaint about the list but not one about "$.pci[0].bars[6]". Cases that share a
  // path, such as the many on "$.pci[0].location", add some words after the colon to tell apart
  // which rule refused the text.
  const char *Message;  // the refusal starts with this
};

// Relative file names (a DSDT, an F-segment image) are taken from boards/acpi.
const RefusedBoard Cases[] = {
    // the top-level fields
    {R"({"setpu": {}})", "$.setpu: unknown field"},
    {R"({"setup": {"bytes": {"500": 256}}})", "$.setup.bytes.500: value 0x100 is above"},
    {R"({"setup": {"bytes": {"1009": 1}}})", "$.setup.bytes.1009:"},
    {R"({"setup": {"size": "many"}})", "$.setup.size: expected an unsigned integer"},
    {R"({"pcd": {"present": 1}})", "$.pcd.present: expected true or false"},
    {R"({"pcd": {"pci_express_base": "0xB0001000"}})", "$.pcd.pci_express_base: must be aligned"},
    {R"({"firmware": {"profile": "other"}})", "$.firmware.profile:"},
    {R"({"memory": {"ram_base": "0x80000", "ram_size": 4096}})", "$.memory.ram_base:"},
    {R"({"memory": {"ram_base": "0xFFFFF000", "ram_size": 8192}})", "$.memory.ram_size:"},
    // Locations are lspci's, all in hex.
    {R"({"pci": [{"location": "0:20.0"}]})", "$.pci[0].location: bus above ff, device above 1f"},
    {R"({"pci": [{"location": "100:00.0"}]})", "$.pci[0].location: bus above ff"},  // decimal 100 is no hex byte
    {R"({"pci": [{"location": "0001:00:19.0"}]})", "$.pci[0].location: the board has only segment 0"},
    {R"({"pci": [{"location": "00:19.8"}]})", "$.pci[0].location: bus above ff, device above 1f or function above 7"},
    {R"({"pci": [{"location": "00:19"}]})", "$.pci[0].location: not a location"},
    {R"({"pci": [{"location": "0x0:0x19.0"}]})", "$.pci[0].location: not a location"},
    {R"({"pci": [{"location": "0:0:00:19.0"}]})", "$.pci[0].location: not a location"},
    {R"({"pci": [{"location": " 00:19.0"}]})", "$.pci[0].location: not a location"},
    {R"({"onboard_lan": {"station_address": "00:11:22:33:44"}})", "$.onboard_lan.station_address: expected six bytes"},
    {R"({"onboard_lan": {"station_address": "00:11-22:33:44:55"}})", "$.onboard_lan.station_address: expected six bytes"},
    {R"({"onboard_lan": {"station_address": "0:011:22:33:44:55"}})", "$.onboard_lan.station_address: expected six bytes"},
    {R"({"$schema": 1})", "$.$schema: expected a string"},
    // A key given twice would otherwise leave one of the two values unread.
    {R"({"name": "a", "name": "b"})", "$.name: given twice in one object"},
    {R"({"pci": [{"location": "0:19.0"}, {"location": "0:1F.2", "location": "0:1F.5"}]})", "$.pci[1].location: given twice"},
    {R"({"setup": {"bytes": {"500": 1, "500": 2}}})", "$.setup.bytes.500: given twice"},
    {R"({"script": [[], {"step": "entry", "tpl": "notify", "tpl": "callback"}]})", "$.script[1].tpl: given twice"},
    // A fault on a name nothing consults would never fire.
    {R"({"faults": [{"service": "NoSuchService", "status": "EFI_DEVICE_ERROR"}]})", "$.faults[0].service: no service or component member \"NoSuchService\""},
    {R"({"faults": [{"service": "allocatepages", "status": "EFI_DEVICE_ERROR"}]})", "$.faults[0].service: no service"},
    // A "pci" list replaces the reference board's whole; the lists that still name the reference
    // board's functions (kept defaults or given entries) are refused at the entry.
    {R"({"pci": [{"location": "0:1F.2"}]})", "$.devices.controllers_ready.targets[1]: the reference board's entry names 00:1F.5"},
    {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}]})", "$.devices.device_records.records[1].location: the reference board's entry names 02:00.0"},
    {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}, {"location": "2:00.0"}]})", "$.devices.slot_table.records[0].bridge: the reference board's entry names 00:1C.0"},
    {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}, {"location": "2:00.0"}],
         "devices": {"slot_table": {"records": []}}})", "$.legacy.bbs[2]: the reference board's entry names 00:1F.1"},
    {R"({"pci": [{"location": "0:1F.1"}], "devices": {"slot_table": {"records": []}, "controllers_ready": {"targets": []},
         "device_records": {"records": []}}})", "$.devices.legacy_platform_link.handle: the reference board's entry names 00:1F.2"},
    {R"({"onboard_lan": {"present": false}})", "$.devices.device_records.records[0].location: the reference board's entry names 00:19.0"},
    {R"({"devices": {"slot_table": {"records": [{"bridge": "0:1E.0"}]}}})", "$.devices.slot_table.records[0].bridge: no function at 00:1E.0"},
    {R"({"pci": [{"location": "0:19.0"}, {"location": "0:19.0"}]})", "$.pci[1].location: a second function"},
    {R"({"pci": [{"location": "0:19.0", "config": {"0x0E": 1}}]})", "$.pci[0].config.0x0E:"},
    {R"({"pci": [{"location": "0:19.0", "bars": [1,2,3,4,5,6,7]}]})", "$.pci[0].bars:"},
    {R"({"faults": [{"service": "AllocatePages", "status": "EFI_SUCCESS"}]})", "$.faults[0].status:"},
    {R"({"faults": [{"service": "AllocatePages", "status": "EFI_NOPE"}]})", "$.faults[0].status: unknown status"},
    {R"({"script": [{"step": "entry"}, {"step": "milestone-d"}]})", "$.script[1].step: unknown step"},
    {R"({"script": [{"step": "milestone-a"}]})", "$.script: the script must hold one \"entry\" step"},
    {R"({"script": [{"step": "entry"}, {"step": "entry"}]})", "$.script[1]: the entry point runs exactly once"},
    {R"({"script": [{"step": "entry", "tpl": "high"}]})", "$.script[0].tpl:"},
    {R"({"script": [{"step": "entry"}, {"step": "legacy-boot", "count": -1}]})", "$.script[1].count: must not be negative"},
    // Windows are checked once every section is read, against the board's final address map.
    {R"({"onboard_lan": {"bar0": "0x7E000000"}})", "$.onboard_lan.bar0: the LAN register window [0x7E000000, 0x7E020000) overlaps the system RAM"},
    {R"({"onboard_lan": {"bar0": "0xF0000"}})", "$.onboard_lan.bar0: the LAN register window [0xF0000, 0x110000) overlaps the F segment"},
    {R"({"pcd": {"pci_express_base": "0xF0000000"}})", "$.onboard_lan.bar0: the LAN register window [0xFE000000, 0xFE020000) overlaps the PCI Express"},
    {R"({"onboard_lan": {"bar0": "0xFFFFFFF4", "bar1": "0xFFFFFFFF"}})", "$.onboard_lan.bar0: the LAN register window runs past the top"},
    {R"([1, 2])", "$: expected an object"},
    {R"({"name": )", "$: not valid JSON"},
    {R"({"setup": {"size": 1e999}})", "$: not valid JSON"},  // a number no field can hold
    // the "legacy" section
    {R"({"legacy": {"remove_mode": "drop"}})", "$.legacy.remove_mode:"},
    {R"({"legacy": {"bbs": [{"device_path": "none"}]}})", "$.legacy.bbs[0].device_path: no device path named"},
    {R"({"legacy": {"bbs": [{"subclass": 256}]}})", "$.legacy.bbs[0].subclass:"},
    {R"({"legacy": {"bbs": [{"device_path": "cdrom", "handle": 5}]}})", "$.legacy.bbs[0]: give device_path or handle"},
    {R"({"legacy": {"fsegment_patches": [{"address": "0xFFFFE", "bytes": "0011 2233"}]}})",
     "$.legacy.fsegment_patches[0].address:"},
    {R"({"legacy": {"fsegment_image": "no-such-image.bin"}})", "$.legacy.fsegment_image: cannot read"},
    {R"({"legacy": {"device_paths": {"p": [{"type": 3}]}}})", "$.legacy.device_paths.p[0]: a node needs"},
    {R"({"legacy": {"device_paths": {"p": "0301zz"}}})", "$.legacy.device_paths.p: expected hex digits"},
    {R"({"legacy": {"device_paths": {"p": ""}}})", "$.legacy.device_paths.p: the path runs past its 0 bytes"},
    {R"({"legacy": {"device_paths": {"p": "0301 0800 0100 0000"}}})", "$.legacy.device_paths.p: the path runs past"},
    {R"({"legacy": {"device_paths": {"p": "0301 0800 0100"}}})", "$.legacy.device_paths.p: the node at offset 0"},
    // the "acpi", "onboard_lan", "tokens" and "platform_services" sections
    {R"({"acpi": {"dsdt": "missing.aml"}})", "$.acpi.dsdt: cannot read"},
    {R"({"acpi": {"dsdt": "plain.asl"}})", "$.acpi.dsdt:"},  // ASL text: its "Length" exceeds the file
    {R"({"acpi": {"tables": ["FACP", "DSDTX"]}})", "$.acpi.tables[1]: a signature has four characters"},
    {R"({"acpi": {"fadt_dsdt_field": "0x1000"}})", "$.acpi.fadt_dsdt_field:"},
    {R"({"acpi": {"fadt_length": 35}})", "$.acpi.fadt_length: a table is at least its 36-byte header"},
    {R"({"acpi": {"fadt_length": 277}})", "$.acpi.fadt_length:"},
    {R"({"onboard_lan": {"station_address": "0011223344"}})", "$.onboard_lan.station_address: expected six bytes"},
    {R"({"onboard_lan": {"bar0": "0x100000000"}})", "$.onboard_lan.bar0:"},
    {R"({"onboard_lan": {"window_size": 16}})", "$.onboard_lan.window_size:"},
    {R"({"tokens": {"values": {"0x661": ""}}})", "$.tokens.values.0x661: a token holds at least one byte"},
    {R"({"tokens": {"unreadable": "0x661"}})", "$.tokens.unreadable: expected an array"},
    {R"({"platform_services": {"invoke_service_status": "EFI_NOPE"}})", "$.platform_services.invoke_service_status:"},
    // the "devices" section
    {R"({"devices": {"slots": {}}})", "$.devices.slots: unknown field"},
    {R"({"devices": {"slot_table": {"records": [{"slot_number": 1}]}}})", "$.devices.slot_table.records[0].bridge: missing"},
    {R"({"devices": {"slot_table": {"records": [{"bridge": [0, 256, 0]}]}}})", "$.devices.slot_table.records[0].bridge[1]:"},
    {R"({"devices": {"board_controller": {"busy_reads": "always"}}})", "$.devices.board_controller.busy_reads:"},
    {R"({"devices": {"controllers_ready": {"targets": ["0:1E.0"]}}})", "$.devices.controllers_ready.targets[0]: no function at 00:1E.0"},
    {R"({"devices": {"controllers_ready": {"from": "timer"}}})", "$.devices.controllers_ready.from:"},
    {R"({"devices": {"pci_io": {"failures": [{"location": "0:1F.2", "member": "Pci.Write"}]}}})", "$.devices.pci_io.failures[0].member:"},
    {R"({"devices": {"legacy_platform_link": {"query": "guesses"}}})", "$.devices.legacy_platform_link.query:"},
    {R"({"devices": {"legacy_platform_link": {"status": "EFI_SUCCESS"}}})", "$.devices.legacy_platform_link.status:"},
    {R"({"devices": {"storage_group_members": [{"tpl": "application"}]}})", "$.devices.storage_group_members[0].tpl:"},
    {R"({"pci": [], "devices": {"device_records": {"records": [{"location": "2:00.0"}]}}})", "$.devices.device_records.records[0].location: no function"},
    // what the board models' plan records hold
    {R"({"tokens": {"values": {"1": "00", "2": "00", "3": "00", "4": "00", "5": "00", "6": "00", "7": "00", "8": "00",
                               "9": "00", "10": "00", "11": "00", "12": "00", "13": "00", "14": "00", "15": "00",
                               "16": "00", "17": "00"}}})",
     "$.tokens.values: at most 16 tokens"},
    {R"({"acpi": {"tables": ["A000", "A001", "A002", "A003", "A004", "A005", "A006", "A007", "A008", "A009",
                             "A010", "A011", "A012", "A013", "A014", "A015", "A016"]}})",
     "$.acpi.tables: at most 16 tables"},
    {R"({"devices": {"storage_group_members": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}})",
     "$.devices.storage_group_members: expected an array of at most 8 members"},
    {R"({"devices": {"device_records": {"records": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                                    {}]}}})",
     "$.devices.device_records.records: expected an array of at most 16 records"},
    {R"({"devices": {"controllers_ready": {"targets": ["0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2",
         "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2", "0:1F.2"]}}})",
     "$.devices.controllers_ready.targets: expected an array of at most 16 targets"},
    // the parts read through their field tables: each kind of value, and a field the table lacks
    {R"({"platform_services": {"presnt": true}})", "$.platform_services.presnt: unknown field"},
    {R"({"devices": {"rendezvous_peer": {"output": -1}}})", "$.devices.rendezvous_peer.output: must not be negative"},
    {R"({"devices": {"rendezvous_peer": {"status": "EFI_NOPE"}}})", "$.devices.rendezvous_peer.status: unknown status"},
    {R"({"devices": {"device_records": {"records": [{"flag": 1}]}}})", "$.devices.device_records.records[0].location: missing"},
    {R"({"devices": {"device_records": {"records": [{"location": "0:19.0", "flag": 256}]}}})",
     "$.devices.device_records.records[0].flag: value 0x100 is above"},
    {R"({"devices": {"device_records": {"records": [{"location": "0:19.0", "pci_io": 1}]}}})",
     "$.devices.device_records.records[0].pci_io: expected true or false"},
    {R"({"devices": {"device_records": {"from": "timer"}}})", "$.devices.device_records.from: expected \"step\" or \"notification\""},
    {R"({"devices": {"device_records": []}})", "$.devices.device_records: expected an object"},
    {R"({"devices": {"controllers_ready": {"targets": ["no-pci-io", 5]}}})", "$.devices.controllers_ready.targets[1]: expected a string"},
    {R"({"devices": {"legacy_platform_link": {"handle": "0:1E.0"}}})", "$.devices.legacy_platform_link.handle: no function at 00:1E.0"},
    {R"({"devices": {"legacy_platform_link": {"query": "fails", "status": "EFI_SUCCESS"}}})",
     "$.devices.legacy_platform_link.status: expected an error status"},
    {R"({"devices": {"storage_group_members": [{"level": "notify"}]}})", "$.devices.storage_group_members[0].level: unknown field"},
    {R"({"devices": {"storage_group_members": [{"tpl": "application"}]}})",
     "$.devices.storage_group_members[0].tpl: expected \"callback\" or \"notify\""},
};

// Several cases sit just past a limit. A patch of four bytes at 0xFFFFE would end at 0x100001,
// beyond the F segment's last byte 0xFFFFF, and a table length of 35 is one less than its header.
// In the device paths, "0301 0800" starts a node of eight bytes: with six bytes present the node
// itself is cut short, while with all eight the node is whole but no end node follows, so the path
// runs on past its bytes.
TEST(BoardFileRefusals, NameTheFieldByItsPath) {
  // Window cases depend on sums worked out after the sections are read. A LAN window at 0xF0000 is
  // 0x20000 long, so it ends at 0x110000 and covers the F segment. Moving the PCI Express base to
  // 0xF0000000 is reported at the LAN's bar0, which that text does not even mention, because the
  // kept window at 0xFE000000 now lies inside the configuration space. With bar0 0xFFFFFFF4 and
  // bar1 0xFFFFFFFF, the joined address is so high that adding the window's length passes 64 bits.
  for (const RefusedBoard &C : Cases) {
    // Only BoardFileError counts as a refusal. Another exception, such as one let through from the
    // JSON library, is not caught here, so it fails the test and ends the loop before the
    // remaining cases run.
    try {
      (void)ParseBoardFile(C.Text, BOARD_ASL_DIR);
      // Reached only when the parser returned a board, because a refusal jumps to the handler. The
      // failure is not fatal, so one text accepted by mistake does not hide the result of the
      // cases after it.
      ADD_FAILURE() << "accepted: " << C.Text;
    } catch (const BoardFileError &E) {
      // Matching the start leaves the rest of a message free to change, for example the reason
      // that follows a path. The board text is printed on a mismatch, since the loop has no other
      // label for a case.
      EXPECT_THAT(E.what(), StartsWith(C.Message)) << C.Text;
    }
  }
}

}  // namespace
}  // namespace sim
