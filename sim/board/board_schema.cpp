#include "sim/board/board_schema.h"

#include "models/board_plan.h"
#include "sim/board/field_json.h"
#include "sim/board/schema_parts.h"

#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/efi_names.h"
#include "sim/firmware/fault_plan.h"

namespace sim {

namespace schema {

// Schema is taken by value, so the caller's copy keeps its own description while this one is given
// or overwritten.
json Described(json Schema, const std::string &Description) {
  Schema["description"] = Description;
  return Schema;
}

json Unsigned(uint64_t Max, const std::string &Description) {
  json S = {{"anyOf",
             {{{"type", "integer"}, {"minimum", 0}, {"maximum", Max}},
              {{"type", "string"}, {"pattern", "^(0[xX][0-9a-fA-F]+|[0-9]+)$"}}}}};
  return Description.empty() ? S : Described(S, Description + " (at most " + HexValue(Max) + ")");
}

json Boolean(const std::string &Description) {
  json S = {{"type", "boolean"}};
  return Description.empty() ? S : Described(S, Description);
}

json Text(const std::string &Description) {
  json S = {{"type", "string"}};
  return Description.empty() ? S : Described(S, Description);
}

json OneOf(const std::vector<std::string> &Values, const std::string &Description) {
  json S = {{"enum", Values}};
  return Description.empty() ? S : Described(S, Description);
}

// The description is copied to the outer level, beside "anyOf", so that it covers both
// alternatives. value() falls back to an empty text when Schema has none, where operator[] on a
// missing key would insert one.
json Nullable(json Schema) { return {{"anyOf", {Schema, {{"type", "null"}}}}, {"description", Schema.value("description", "")}}; }

// The pattern checks the form but not the ranges: "0001:00:00.0" and "00:3f.0" both match, yet
// ReadLocation refuses the first for its segment and the second for a device above 1f.
json Location(const std::string &Description) {
  return Described({{"type", "string"}, {"pattern", "^([0-9a-fA-F]{1,4}:)?[0-9a-fA-F]{1,2}:[0-9a-fA-F]{1,2}\\.[0-7]$"}},
                   Description + ": [segment:]bus:device.function, all in hex as lspci writes it (\"00:1f.2\")");
}

// The pattern cannot count digits, so "4f4" passes here and ReadHexBytes refuses it as an odd
// number. An empty string matches too.
json HexBytes(const std::string &Description) {
  return Described({{"type", "string"}, {"pattern", "^[0-9a-fA-F ]*$"}}, Description + ", as hex digits (spaces allowed)");
}

json ArrayOf(json Items, const std::string &Description, size_t MaxItems) {
  json S = {{"type", "array"}, {"items", Items}};
  if (MaxItems != 0) S["maxItems"] = MaxItems;
  return Description.empty() ? S : Described(S, Description);
}

json Object(json Properties, const std::string &Description, std::vector<std::string> Required) {
  json S = {{"type", "object"}, {"properties", Properties}, {"additionalProperties", false}};
  if (!Required.empty()) S["required"] = Required;
  return Description.empty() ? S : Described(S, Description);
}

// An object whose keys are numbers (as Unsigned's strings) and whose values all follow Values.
json NumberKeyed(json Values, const std::string &Description) {
  // JSON keys are strings, so the number form is checked through "propertyNames", which has no
  // range here; callers put the range in the description. No "properties" are listed, so
  // "additionalProperties" applies to every value. "16" and "0x10" are different keys to JSON
  // although they spell one number.
  return Described({{"type", "object"},
                    {"propertyNames", {{"pattern", "^(0[xX][0-9a-fA-F]+|[0-9]+)$"}}},
                    {"additionalProperties", Values}},
                   Description);
}

// Tries a range of codes and keeps those that have a usable name, so a status newly known to
// StatusName and ParseStatus appears here by itself if its code lies in the ranges below.
std::vector<std::string> StatusNames(bool ErrorsOnly) {
  std::vector<std::string> Names;
  auto Add = [&](EFI_STATUS Code) {
    std::string Name = StatusName(Code);
    // A name is offered just when it parses back to the same code. This drops codes whose text is
    // a mere fallback and a name that ParseStatus gives to another code.
    auto Back = ParseStatus(Name);
    if (Back && *Back == Code) Names.push_back(Name);
  };
  if (!ErrorsOnly) Add(EFI_SUCCESS);
  // Error codes carry the high bit that EfiError sets; the loop tries error numbers 1 to 63.
  for (uint64_t I = 1; I < 64; ++I) Add(EfiError(I));
  if (!ErrorsOnly) {
    // Warnings are small codes without the high bit, here 1 to 15. They are left out with
    // ErrorsOnly, as is EFI_SUCCESS.
    for (uint64_t I = 1; I < 16; ++I) Add(I);
  }
  return Names;
}

// ErrorsOnly is true where the status stands for a failure, as in an injected fault, and false
// where a call may also succeed or warn.
json Status(const std::string &Description, bool ErrorsOnly) { return OneOf(StatusNames(ErrorsOnly), Description); }

// The same three words that ReadTpl accepts; a new level has to be added in both places.
json Tpl(const std::string &Description) { return OneOf({"application", "callback", "notify"}, Description); }

}  // namespace schema

namespace {

using namespace schema;

// Just the location is required. A class code packs three bytes: base class 2 with sub-class 0 and
// interface 0 gives 0x020000. Six BARs of four bytes each fill registers 0x10 to 0x27. The
// register range of "config" is given in words, since NumberKeyed checks the form of a key and not
// its value.
json PciFunctionSchema() {
  return Object({{"location", Location("where the function sits")},
                 {"vendor_id", Unsigned(0xFFFF)},
                 {"device_id", Unsigned(0xFFFF)},
                 {"class_code", Unsigned(0xFFFFFF, "base class << 16 | sub-class << 8 | programming interface")},
                 {"revision", Unsigned(0xFF)},
                 {"header_type", Unsigned(0xFF)},
                 {"command", Unsigned(0xFFFF)},
                 {"bars", ArrayOf(Unsigned(0xFFFFFFFF), "raw BAR register values from 0x10", 6)},
                 {"config", NumberKeyed(Unsigned(0xFF), "further configuration bytes by register, from 0x10 to 0xFFF")}},
                "a PCI function of the board", {"location"});
}

// A path is either a list of nodes or one hex string. An array and a string cannot be confused, so
// "anyOf" needs no field to tell them apart. A node may omit "data", but not its type or subtype.
json DevicePathSchema() {
  json Node = Object({{"type", Unsigned(0xFF)}, {"subtype", Unsigned(0xFF)}, {"data", HexBytes("the node's data")}},
                     "one device-path node; the list ends with the end node", {"type", "subtype"});
  return {{"anyOf", {ArrayOf(Node), HexBytes("the whole path's raw bytes, taken as they are")}}};
}

json LegacySchema() {
  json Bbs = Object({{"boot_priority", Unsigned(0xFFFF)},
                     {"bus", Unsigned(0xFFFFFFFF)},
                     {"device", Unsigned(0xFFFFFFFF)},
                     {"function", Unsigned(0xFFFFFFFF)},
                     {"class", Unsigned(0xFF)},
                     {"subclass", Unsigned(0xFF)},
                     {"device_type", Unsigned(0xFFFF, "1 floppy, 2 hard disk, 3 CD-ROM, 6 embedded network, 0x80 BEV")},
                     {"status_flags", Unsigned(0xFFFF)},
                     {"device_path", Text("names an entry of device_paths, whose handle goes into IBV1/IBV2")},
                     {"handle", Unsigned(~0ull, "a raw value for IBV1/IBV2 instead of device_path")}},
                    "one BBS table entry; bus, device and function are the table's raw fields");
  json Patch = Object({{"address", Unsigned(0xFFFFF, "where the bytes go, within 0xF0000 to 0xFFFFF")},
                       {"bytes", HexBytes("the bytes")}},
                      "", {"address", "bytes"});
  return Object({{"services", Boolean("the legacy services interface is installed")},
                 {"legacy_bios", Boolean("the legacy BIOS interface is installed")},
                 {"fsegment_image", Nullable(Text("a 65536-byte image file of the F segment, relative to the board file"))},
                 {"fsegment_patches", ArrayOf(Patch, "applied over the image, in order")},
                 {"remove_mode", OneOf({"mark", "compact"}, "how the legacy services take an entry out of the BBS table")},
                 {"device_paths", Described({{"type", "object"}, {"additionalProperties", DevicePathSchema()}},
                                            "device paths by name")},
                 {"bbs", ArrayOf(Bbs, "the BBS table", models::BbsEntryCapacity)}},
                "the legacy BIOS side: the F segment, the BBS table and its device paths");
}

// "fadt_dsdt_field" has a Max of 0, which leaves 0 as its single integer value; leaving the field
// out is what keeps the real address. For "fadt_length" the schema gives the upper bound of 276,
// and ReadAcpiSection also refuses a length below the 36-byte header.
json AcpiSchema() {
  return Object({{"support_protocol", Boolean("the ACPI support interface is installed")},
                 {"tables", ArrayOf(Described({{"type", "string"}, {"minLength", 4}, {"maxLength", 4}}, "a table signature"),
                                    "the tables it holds besides the FADT and the DSDT")},
                 {"dsdt", Nullable(Text("an AML file for the DSDT, relative to the board file; null: the built-in one"))},
                 {"fadt_dsdt_field", Unsigned(0, "the FADT's Dsdt field; only 0 can replace the DSDT's address")},
                 {"fadt_length", Unsigned(276, "a FADT shorter than its full 276 bytes")}},
                "the ACPI support interface and its tables");
}

// The controller's values come from its field table; the station address, given in several
// notations, is described here.
json OnboardLanSchema() {
  json Section = board_json::RecordSchema(OnboardLanTable, OnboardLanTable.Description);
  Section["properties"]["station_address"] =
      Described({{"type", "string"},
                 {"pattern", "^([0-9a-fA-F]{12}|([0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}|([0-9a-fA-F]{2}-){5}[0-9a-fA-F]{2}|"
                             "([0-9a-fA-F]{2} ){5}[0-9a-fA-F]{2})$"}},
                "the MAC address at 0x40: \"00:11:22:33:44:55\", \"00-11-...\", \"00 11 ...\" or \"001122334455\"");
  return Section;
}

// The section's values are keyed by token number rather than listed as the plan lists them; its
// flag, the capacity and the descriptions come from the token store's table.
json TokensSchema() {
  static constexpr const models::Field &Present = models::FieldNamed(models::TokenStoreTable, "present");
  static constexpr const models::Field &Values = models::FieldNamed(models::TokenStoreTable, "values");
  json ValuesSchema = NumberKeyed(HexBytes("the token's bytes (1 to " + std::to_string(models::TokenValueCapacity) + ")"),
                                  Values.Description);
  ValuesSchema["maxProperties"] = Values.Max;
  return Object({{Present.Key, board_json::FieldSchema(Present)},
                 {Values.Key, ValuesSchema},
                 {"unreadable", ArrayOf(Unsigned(0xFFFFFFFF), "tokens whose read fails")}},
                "the configuration database's tokens");
}

json DevicesSchema() {
  json Bridge = {{"anyOf",
                  {Location("the record's bridge, a function of the board"),
                   ArrayOf(Unsigned(0xFF), "the record's raw bytes [bus, device, function], taken as they are (0xFF: no bridge)")}},
                 {"description", "the slot's bridge"}};
  json Record = Object({{"entry_tag", Unsigned(~0ull)}, {"bridge", Bridge}, {"slot_number", Unsigned(0xFF)}}, "", {"bridge"});
  json Failure = Object({{"location", Location("the function")},
                         {"member", OneOf({"GetLocation", "Pci.Read"})},
                         {"status", Status("the error it returns", true)}},
                        "", {"location", "member"});
  json BusyReads = {{"anyOf", {Unsigned(1000000), {{"const", "forever"}}}},
                    {"description", "status reads that answer busy after each submission, or \"forever\""}};
  // The slot table's flags come from its field table; its records, whose bridge is a location or
  // raw bytes, are described here.
  json SlotTable = board_json::RecordSchema(models::SlotTableTable, models::SlotTableTable.Description);
  SlotTable["properties"]["records"] = ArrayOf(Record, "", models::SlotRecordCapacity);
  return Object(
      {{"slot_table", SlotTable},
       {"board_controller", Object({{"busy_reads", BusyReads}}, "the board controller's mailbox")},
       {"pci_io", Object({{"without", ArrayOf(Location("a function whose handle carries no PCI I/O"))},
                          {"failures", ArrayOf(Failure)}},
                         "the PCI I/O interfaces on the functions' handles")},
       {"controllers_ready", board_json::RecordSchema(models::ControllerReadinessTable,
                                                      models::ControllerReadinessTable.Description)},
       // The parts that are plan records, described by their field tables.
       {"rendezvous_peer", board_json::RecordSchema(models::RendezvousPeerTable, "the rendezvous peer")},
       {"legacy_platform_link", board_json::RecordSchema(models::LegacyPlatformLinkTable, "the legacy platform link")},
       {"storage_group_members", board_json::FieldSchema(models::StorageReadyGroupFields[0])},
       {"device_records", board_json::RecordSchema(models::DeviceRecordsTable, models::DeviceRecordsTable.Description)}},
      "the device models");
}

}  // namespace

json BoardFileSchema() {
  json ScriptStep = Object({{"step", OneOf(ScriptStepNames())},
                            {"count", Unsigned(64, "how many times the step runs")},
                            {"tpl", Tpl("the level the platform holds while the step runs")},
                            {"argument", Unsigned(~0ull, "for run-hooks")}},
                           "", {"step"});
  json Fault = Object({{"service", OneOf(InjectableServiceNames(), "a service or component member that consults the fault plan")},
                       {"call", Unsigned(1000000, "the 1-based call to fail; 0 or absent: every call")},
                       {"status", Status("the error status the call returns", true)}},
                      "", {"service", "status"});
  json Setup = Object({{"size", Unsigned(0x10000, "the record's size")},
                       {"fill", Unsigned(0xFF, "the value of every byte not given")},
                       {"bytes", NumberKeyed(Unsigned(0xFF), "bytes by offset")}},
                      "the stored \"Setup\" record");
  json Setup_ = {{"anyOf", {Setup, {{"type", "null"}}}}, {"description", "the stored \"Setup\" record; null: no such variable"}};
  json Schema = Object(
      {{"$schema", Text("this schema, for editors; the reader ignores it")},
       {"name", Text("the board's name")},
       {"firmware", Object({{"profile", OneOf({"board", "ovmf"}, "the target firmware, or OVMF's rules")},
                            {"global_variable_namespace_rule", Boolean("refuse unknown names under EFI_GLOBAL_VARIABLE")}})},
       {"memory", Object({{"ram_base", Unsigned(0xFFFFFFFF, "page-aligned, at or above 1 MiB")},
                          {"ram_size", Unsigned(0x40000000, "a nonzero number of pages")}})},
       {"pcd", Object({{"present", Boolean("the PCD interface is installed")},
                       {"pci_express_base", Unsigned(0xFFFFFFFFF, "the ECAM window, 256 MiB-aligned; 0: the token reads 0")}})},
       {"setup", Setup_},
       {"pci", ArrayOf(PciFunctionSchema(), "the board's PCI functions; replaces the reference board's whole list")},
       {"faults", ArrayOf(Fault, "injected faults")},
       {"script", ArrayOf(ScriptStep, "the boot, step by step; exactly one entry step")},
       {"legacy", LegacySchema()},
       {"acpi", AcpiSchema()},
       {"onboard_lan", OnboardLanSchema()},
       {"tokens", TokensSchema()},
       {"platform_services", board_json::RecordSchema(models::PlatformServicesTable, models::PlatformServicesTable.Description)},
       {"devices", DevicesSchema()}},
      "A board file: every field is optional and defaults to the reference board's (boardsim board prints it).");
  Schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  Schema["title"] = "boardsim board file";
  return Schema;
}

}  // namespace sim
