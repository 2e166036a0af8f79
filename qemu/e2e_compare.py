#!/usr/bin/env python3
"""Compares what the driver did in the simulator with what it did in real firmware.

Both reports (boardsim's JSON report and the harness's report from QEMU) are rendered into the same
canonical facts, one "path = value" line each, in which values that real firmware legitimately
chooses differently are replaced by what must hold for them: an address becomes "<nvs page>" when
it is the shared NVS page (itself checked below 4 GiB, page-aligned and inside an EfiACPIMemoryNVS
range), an event becomes "<event N>" by creation order, a pointer becomes "<ptr>" or "null". Any
fact that differs is a failure, printed as a readable diff. Python 3 standard library only.
"""
import difflib
import re

# GUIDs by the names boardsim's reports use (sim/efi_names.cpp spells the same set).
GUID_NAMES = {
    "11B34006-D85B-4D0A-A290-D5A571310EF7": "PcdProtocol",
    "09576E91-6D3F-11D2-8E39-00A0C969723B": "DevicePathProtocol",
    "2A571201-4966-47F6-8B86-F31E41F32F10": "EventLegacyBoot",
    "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B": "EventGroupReadyToBoot",
    "30CFE3E7-3DE1-4586-BE20-DEABA1B3B793": "PciEnumerationComplete",
    "DBC9FD21-FAD8-45B0-9E78-27158867CC93": "MilestoneAProtocol",
    "3AA83745-9454-4F7A-A7C0-90DBD02FAB8E": "MilestoneBProtocol",
    "120D28AA-6630-46F0-8157-C0ADC2383BF5": "MilestoneCProtocol",
    "0A602C5B-05A0-40C4-9181-EDCD891D0014": "HookInterface",
    "0A602C5B-05A0-40C4-9181-EDCD891D0003": "SharedNvsVariable",
    "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9": "SetupVariable",
    "8BE4DF61-93CA-11D2-AA0D-00E098032B8C": "EfiGlobalVariable",
    "A31280AD-481E-41B6-95E8-127F4C984779": "TianoSection",
    "8E008510-9BB1-457D-9F70-897ABA865DB9": "LegacyServicesProtocol",
    "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D": "LegacyBiosProtocol",
    "DBFF9D55-89B7-46DA-BDDF-677D3DC0241D": "AcpiSupportProtocol",
    "71DB7B7E-4165-48FA-AC9D-F9AF4CEFC534": "TokenAccessProtocol",
    "417ACEE0-6FA9-4A82-99D7-F9B1DD271E48": "TokenNamespace",
    "2AD8E2D2-2E91-4CD1-95F5-E78FE5EBE316": "PlatformServicesProtocol",
    "C550EB7F-53E1-4D9B-8D8B-F8FA93D8D43F": "PlatformSlotProtocol",
    "AD77AE29-4C20-4FDD-8504-81766199676A": "ControllerReadyProtocol",
    "CC93A70B-EC27-49C5-8B34-13931EFED6E2": "RendezvousPeerProtocol",
    "F2A128FF-257B-456E-9DE8-63E7C7DCDFAC": "DeviceRecordProtocol",
    "EF3E6FC2-24A7-4470-AFF4-9166344C162E": "StorageReadyGroup",
    "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A": "PciIoProtocol",
}
TIANO_SECTION_GUID = "A31280AD-481E-41B6-95E8-127F4C984779"

# UEFI 2.10, Appendix D.
STATUS_NAMES = {
    0: "EFI_SUCCESS", 1: "EFI_LOAD_ERROR", 2: "EFI_INVALID_PARAMETER", 3: "EFI_UNSUPPORTED",
    4: "EFI_BAD_BUFFER_SIZE", 5: "EFI_BUFFER_TOO_SMALL", 6: "EFI_NOT_READY", 7: "EFI_DEVICE_ERROR",
    8: "EFI_WRITE_PROTECTED", 9: "EFI_OUT_OF_RESOURCES", 14: "EFI_NOT_FOUND", 15: "EFI_ACCESS_DENIED",
    21: "EFI_ABORTED", 26: "EFI_SECURITY_VIOLATION",
}

# UEFI 2.10, 7.2: EFI_MEMORY_TYPE.
MEMORY_TYPE_NAMES = [
    "EfiReservedMemoryType", "EfiLoaderCode", "EfiLoaderData", "EfiBootServicesCode", "EfiBootServicesData",
    "EfiRuntimeServicesCode", "EfiRuntimeServicesData", "EfiConventionalMemory", "EfiUnusableMemory",
    "EfiACPIReclaimMemory", "EfiACPIMemoryNVS", "EfiMemoryMappedIO", "EfiMemoryMappedIOPortSpace", "EfiPalCode",
    "EfiPersistentMemory",
]

# The services the harness wraps in real firmware; a simulator call of any other is a difference.
HARNESS_SERVICES = {
    "LocateProtocol", "HandleProtocol", "LocateHandle", "CreateEvent", "CreateEventEx", "RegisterProtocolNotify",
    "SignalEvent", "CloseEvent", "InstallMultipleProtocolInterfaces", "InstallConfigurationTable", "AllocatePool",
    "FreePool", "AllocatePages", "SetMem", "CopyMem", "Stall", "RaiseTPL", "RestoreTPL", "GetVariable",
    "SetVariable", "Pcd.Get64", "ConnectController",
} | {
    # Members of the interfaces the harness provides to the driver, recorded as the simulator's
    # components trace them.
    "GetBbsInfo", "RemoveBbsEntry", "OpenLegacyRegion", "CloseLegacyRegion", "GetAcpiTable", "GetTokenValue",
    "SetTokenValue", "InvokeService", "PeerQuery", "PlatformHandleQuery", "Pci.Read", "GetLocation",
}

SHARED_NVS_LENGTH = 14
SETUP_SIZE = 1009
MAC_OFFSET = 181

# The driver code that made a call, as each side names it.
SIM_CONTEXTS = {"DriverEntry": "the entry point", "RunInterfaceHooks": "RunHooks"}
HARNESS_CONTEXTS = {"entry": "the entry point", "run-hooks": "RunHooks"}


def num(text):
    return int(text, 16) if isinstance(text, str) else int(text)


def guid_name(text):
    return GUID_NAMES.get(text.upper(), text.upper())


GUID_TEXT = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


def canon(text):
    """A GUID as the report names it: registry-form text becomes the name both sides use."""
    return guid_name(text) if isinstance(text, str) and GUID_TEXT.match(text) else text


def status_name(value):
    """A status from either side: the harness gives hex, boardsim gives names."""
    if isinstance(value, str) and value.startswith("EFI_"):
        return value
    v = num(value)
    if v == 0:
        return "EFI_SUCCESS"
    if v >> 63:
        return STATUS_NAMES.get(v & ~(1 << 63), "0x%X" % v)
    return "warning 0x%X" % v


def memory_type_name(value):
    if isinstance(value, str):
        return value
    return MEMORY_TYPE_NAMES[value] if 0 <= value < len(MEMORY_TYPE_NAMES) else "none"


def guid_bytes(text):
    """The 16 bytes of a registry-format GUID as EFI_GUID lays them out in memory, as lowercase hex."""
    parts = text.split("-")
    head = (int(parts[0], 16).to_bytes(4, "little") + int(parts[1], 16).to_bytes(2, "little") +
            int(parts[2], 16).to_bytes(2, "little"))
    return (head + bytes.fromhex(parts[3] + parts[4])).hex()


def pointer(value):
    return "null" if num(value) == 0 else "<ptr>"


def le_address(data_hex):
    return int.from_bytes(bytes.fromhex(data_hex), "little") if len(data_hex) == 16 else None


class Side:
    """What both renderers need to know about one side: its NVS page and its events."""

    def __init__(self, nvs_address, event_handles, station_address=None):
        self.nvs_address = nvs_address
        self.event_index = {h: i for i, h in enumerate(event_handles)}
        # The onboard LAN controller's six address bytes as this side's machine has them: the
        # board's in the simulator, those QEMU's e1000e holds at BAR0 + 0x40 in real firmware.
        self.station = station_address

    def address(self, value):
        v = num(value)
        if self.nvs_address is not None and v == self.nvs_address:
            return "<nvs page>"
        return "null" if v == 0 else "<ptr>"

    def event(self, value):
        v = num(value)
        return "<event %d>" % self.event_index[v] if v in self.event_index else pointer(v)

    def variable_data(self, data_hex):
        if self.nvs_address is not None and le_address(data_hex) == self.nvs_address:
            return "<nvs page address>"
        mac = slice(2 * MAC_OFFSET, 2 * (MAC_OFFSET + 6))
        if self.station and len(data_hex) == 2 * SETUP_SIZE and data_hex[mac] == self.station:
            return data_hex[:mac.start] + "<station address>" + data_hex[mac.stop:]
        return data_hex


def provided_call_fields(name, args):
    """Fields of a call of a member of a harness-provided interface (or ConnectController), the same
    from both sides' raw arguments; None for any other service."""
    a = [num(x) for x in args]
    if name in ("OpenLegacyRegion", "CloseLegacyRegion"):
        return ["RegionStart=0x%X" % a[0], "RegionLength=0x%X" % a[1]] + \
            (["Out1=%s" % pointer(a[2]), "Out2=%s" % pointer(a[3])] if name == "OpenLegacyRegion" else [])
    if name == "RemoveBbsEntry":
        return ["This=%s" % pointer(a[0]), "EntryIndex=%d" % a[1]]
    if name == "GetBbsInfo":
        return ["This=%s" % pointer(a[0])] + ["%s=%s" % (n, pointer(v)) for n, v in
                                                 zip(("HddCount", "HddInfo", "BbsCount", "BbsTable"), a[1:5])]
    if name == "GetAcpiTable":
        return ["This=%s" % pointer(a[0]), "Index=%d" % a[1]]
    if name in ("GetTokenValue", "SetTokenValue"):
        return ["This=%s" % pointer(a[0]), "Token=0x%X" % a[1], "Namespace=%s" % pointer(a[2]),
                ("Size=%s" % pointer(a[3])) if name == "GetTokenValue" else "Size=%d" % a[3]]
    if name == "InvokeService":
        return ["Request=%s" % pointer(a[0]), "Flag=%s" % ("TRUE" if a[1] else "FALSE")]
    if name == "PeerQuery":
        return ["This=%s" % pointer(a[0]), "Out=%s" % pointer(a[1])]
    if name == "PlatformHandleQuery":
        return ["This=%s" % pointer(a[0]), "Mode=%d" % a[1], "Type=%d" % a[2], "HandleBuffer=%s" % pointer(a[3]),
                "Count=%s" % pointer(a[4]), "Extra=%s" % pointer(a[5])]
    if name == "Pci.Read":
        return ["This=%s" % pointer(a[0]), "Width=%d" % a[1], "Offset=0x%X" % a[2], "Count=%d" % a[3]]
    if name == "GetLocation":
        return ["This=%s" % pointer(a[0])] + ["%s=%s" % (n, pointer(v)) for n, v in
                                                 zip(("Segment", "Bus", "Device", "Function"), a[1:5])]
    if name == "ConnectController":
        return ["Controller=%s" % pointer(a[0]), "DriverImageHandle=%s" % pointer(a[1]),
                "RemainingDevicePath=%s" % pointer(a[2]), "Recursive=%s" % ("TRUE" if a[3] else "FALSE")]
    return None


def provided_call_extras(name, c):
    """What both sides copied at the call: the namespace GUID of a token access, the bytes passed."""
    extra = []
    if name in ("GetTokenValue", "SetTokenValue") and "guid" in c:
        extra.append("NamespaceGuid=%s" % guid_name(c["guid"]))
    if name in ("SetTokenValue", "InvokeService") and c.get("data"):
        extra.append("Data=%s" % c["data"])
    return extra


def call_line(name, fields, status=None, injected=False):
    text = name + (" " + " ".join(fields) if fields else "")
    if status is not None:
        text += " -> " + status
    return text + (" [injected]" if injected else "")


def common_facts(out, entry, script, hook, nvs, variables, events, notifications, config):
    out.append(("entry.ran", str(entry["ran"]).lower()))
    if entry["ran"]:
        out.append(("entry.status", status_name(entry["status"])))
        out.append(("entry.unloaded", str(entry["unloaded"]).lower()))
    out.append(("script", ", ".join(script)))
    out.append(("hook_interface.installed", str(hook["installed"]).lower()))
    if hook["installed"]:
        out.append(("hook_interface.handle_matches", str(hook["handle_matches"]).lower()))
    out.append(("nvs_page.allocated", str(nvs["allocated"]).lower()))
    if nvs["allocated"]:
        out.append(("nvs_page.pages", str(nvs["pages"])))
        out.append(("nvs_page.memory_map_type", memory_type_name(nvs["memory_map_type"])))
        out.append(("nvs_page.below_4gib", str(nvs["below_4gib"]).lower()))
        out.append(("nvs_page.page_aligned", str(nvs["page_aligned"]).lower()))
        out.append(("nvs_page.first_%d_bytes" % SHARED_NVS_LENGTH, nvs["first_bytes"][:2 * SHARED_NVS_LENGTH]))
    for key in sorted(variables):
        out.append(("variables[%s]" % key, variables[key]))
    for i, e in enumerate(events):
        out.append(("events[%d]" % i, e))
    for i, n in enumerate(notifications):
        out.append(("notifications[%d]" % i, n))
    if not config:
        out.append(("configuration_table", "none"))
    for i, entry in enumerate(config):
        out.append(("configuration_table[%d]" % i, entry))


def config_entry(t):
    """One configuration-table entry: its GUID and what its table starts with."""
    first = t.get("table_first_16_bytes")
    return "%s, table starts %s" % (guid_name(t["guid"]), first if first is not None else "(not readable)")


def event_line(type_, tpl, notify, group, watched, closed, runs):
    parts = ["type %s" % type_, "TPL %d" % tpl, "notify %s" % notify]
    if group:
        parts.append("group %s" % group)
    for w in watched:
        parts.append("on installation of %s" % w)
    parts.append("closed" if closed else "open")
    parts.append("ran %d time(s)" % runs)
    return ", ".join(parts)


# ---- The legacy side: the F segment, the removals, the BBS table ----------------------------------------

def legacy_lines(out, window_open, changes, removals, bbs, pam0):
    """changes: (address, before hex, after hex); removals: (index, status, injected, entry or None);
    bbs: (priority, bus, device, function, class, subclass, type, handle text); pam0: the values
    written to the chipset's PAM0 register."""
    out.append(("legacy.window_open_at_end", str(window_open).lower()))
    out.append(("legacy.pam0_writes", "(not traced)" if pam0 is None else
                ", ".join("0x%02X" % v for v in pam0) or "none"))
    if not changes:
        out.append(("legacy.fsegment_changes", "none"))
    for i, (address, before, after) in enumerate(changes):
        out.append(("legacy.fsegment_changes[%d]" % i, "0x%05X: %s -> %s" % (address, before, after)))
    if not removals:
        out.append(("legacy.removals", "none"))
    for i, (index, status, injected, entry) in enumerate(removals):
        text = "RemoveBbsEntry(%d) -> %s%s" % (index, status, " [injected]" if injected else "")
        if entry is not None:
            text += ": type 0x%X at %X:%X.%X" % entry
        out.append(("legacy.removals[%d]" % i, text))
    out.append(("legacy.bbs_table.count", str(len(bbs))))
    for i, e in enumerate(bbs):
        out.append(("legacy.bbs_table[%d]" % i, "priority 0x%X, %X:%X.%X, class %X/%X, type 0x%X, %s" % e))


SIM_HANDLE = re.compile(r"^handle \d+ \((.*)\)$")


def sim_legacy(sim, out, side):
    changes = [(num(c["address"]), c["before"], c["after"]) for c in sim["fsegment"]["changes"]]
    removals = []
    for c in sim["bbs_removals"]["calls"]:
        e = c.get("entry")
        entry = (num(e["device_type"]), num(e["bus"]), num(e["device"]), num(e["function"])) if e else None
        removals.append((c["index"], status_name(c["status"]), c.get("injected", False), entry))
    bbs = []
    for e in sim["bbs_table"]["entries"]:
        m = SIM_HANDLE.match(e["handle"])
        handle = ("device path %s" % m.group(1)) if m else ("no handle" if e["handle"] == "no handle" else
                                                            "raw " + e["handle"])
        bbs.append((num(e["boot_priority"]), num(e["bus"]), num(e["device"]), num(e["function"]), num(e["class"]),
                    num(e["subclass"]), num(e["device_type"]), handle))
    # The simulated chipset's register: each open that took effect maps the segment read/write (0x30),
    # each close read-only (0x10).
    pam0 = [0x30 if c["name"] == "OpenLegacyRegion" else 0x10 for c in sim["calls"]
            if c["name"] in ("OpenLegacyRegion", "CloseLegacyRegion") and status_name(c["status"]) == "EFI_SUCCESS"
            and not c.get("injected")]
    legacy_lines(out, sim["fsegment"]["window_open_at_end"], changes, removals, bbs, pam0)


def bbs_fields(entry_hex):
    e = bytes.fromhex(entry_hex)
    le = lambda o, w: int.from_bytes(e[o:o + w], "little")  # noqa: E731
    return (le(0x14, 2), le(0x02, 4), le(0x06, 4), le(0x0A, 4)), \
        (le(0x00, 2), le(0x02, 4), le(0x06, 4), le(0x0A, 4), e[0x0E], e[0x0F], le(0x14, 2)), le(0x3D, 8)


def harness_legacy(h, out, side):
    lg = h["legacy"]
    changes = [(num(c["address"]), c["before"], c["after"]) for c in lg["fsegment_changes"]]
    removals = [(r["index"], status_name(r["status"]), r.get("injected", False),
                 bbs_fields(r["entry"])[0] if "entry" in r else None) for r in lg["removals"]]
    bbs = []
    for e in lg["bbs_table"]:
        _, fields, raw = bbs_fields(e["entry"])
        handle = ("device path %s" % e["device_path"]) if "device_path" in e else \
            ("no handle" if raw == 0 else "raw 0x%X" % raw)
        bbs.append(fields + (handle,))
    legacy_lines(out, lg["window_open_at_end"], changes, removals, bbs, lg.get("pam0_writes"))


def legacy_checks(h):
    lg = h.get("legacy", {})
    problems = []
    if not lg.get("installed"):
        return problems
    if lg["image_given"] and not lg["image_loaded"]:
        problems.append("the board's legacy image did not read back from the F segment after the copy (PAM0)")
    for key, what in (("services_status", "LegacyServicesProtocol"), ("bios_status", "the legacy BIOS interface")):
        if status_name(lg[key]) not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
            problems.append("installing %s failed: %s" % (what, status_name(lg[key])))
    for p in lg["device_paths"]:
        if status_name(p["status"]) != "EFI_SUCCESS":
            problems.append("installing device path %s failed: %s" % (p["name"], status_name(p["status"])))
    if lg["unexpected_member_calls"]:
        problems.append("the driver called %d member(s) of the legacy interfaces it never calls" %
                        lg["unexpected_member_calls"])
    return problems


# ---- The ACPI side, the onboard LAN controller, the tokens and the platform services -------------------

def exbu_declarations(t):
    """The "EXBU" OperationRegion declarations of a DSDT: (NameSeg offset, the nine argument bytes)."""
    out = []
    length = min(int.from_bytes(t[4:8], "little"), len(t))
    for p in range(36, length - 3):
        if t[p:p + 4] != b"EXBU":
            continue
        n = p - 1 if t[p - 1] in (0x5C, 0x5E) else p
        if t[n - 2] == 0x5B and t[n - 1] == 0x80:
            out.append((p, t[p + 4:min(p + 13, length)]))
    return out


def region_text(args, side):
    if len(args) == 9 and args[1] == 0x0C and args[6] == 0x0B:
        offset = int.from_bytes(args[2:6], "little")
        return "offset %s, length 0x%X" % (side.address(offset) if offset and offset == side.nvs_address else
                                            "0x%X" % offset, int.from_bytes(args[7:9], "little"))
    return "bytes %s" % args.hex()


def acpi_lines(out, tables, length, valid_before, valid_after, declarations, other_changes):
    out.append(("acpi.tables", ", ".join(tables) or "none"))
    out.append(("acpi.dsdt.length", str(length)))
    out.append(("acpi.dsdt.valid_checksum_before", str(valid_before).lower()))
    out.append(("acpi.dsdt.valid_checksum_after", str(valid_after).lower()))
    for i, d in enumerate(declarations):
        out.append(("acpi.dsdt.exbu[%d]" % i, d))
    out.append(("acpi.dsdt.other_changed_offsets", ", ".join(str(o) for o in other_changes) or "none"))


def sim_acpi(sim, out, side):
    a = sim["acpi"]
    d = a["dsdt"]
    declarations, covered = [], {9}
    for x in d["exbu_declarations"]:
        before, after = bytes.fromhex(x["before"]["bytes"]), bytes.fromhex(x["after"]["bytes"])
        declarations.append("NameSeg at %d: %s -> %s" % (x["name_offset"], region_text(before, side),
                                                          region_text(after, side)))
        covered |= set(range(x["name_offset"] + 4, x["name_offset"] + 13))
    other = sorted(c["offset"] for c in d["changed_bytes"] if c["offset"] not in covered)
    acpi_lines(out, [t["signature"] for t in a["tables"]], d["length"], d["valid_checksum_before"],
               d["valid_checksum_after"], declarations, other)


def harness_acpi(h, out, side):
    a = h["acpi"]
    before, after = bytes.fromhex(a.get("dsdt_before", "")), bytes.fromhex(a.get("dsdt_after", ""))
    declarations, covered = [], {9}
    for (p, b), (_, f) in zip(exbu_declarations(before), exbu_declarations(after)):
        declarations.append("NameSeg at %d: %s -> %s" % (p, region_text(b, side), region_text(f, side)))
        covered |= set(range(p + 4, p + 13))
    other = [i for i in range(min(len(before), len(after))) if before[i] != after[i] and i not in covered]
    acpi_lines(out, [bytes.fromhex(t["signature"]).decode("latin-1") for t in a["tables"]], a.get("dsdt_length", 0),
               sum(before) % 256 == 0, sum(after) % 256 == 0, declarations, other)



def lan_lines(out, present, vendor, class_code, command_start, command_end, station, setup_before, setup_after,
              command_writes=None):
    out.append(("onboard_lan.present", str(present).lower()))
    if not present:
        return
    out.append(("onboard_lan.id", "vendor 0x%04X, class %06X" % (vendor, class_code)))
    out.append(("onboard_lan.command", "0x%02X at start, 0x%02X at end" % (command_start, command_end)))
    out.append(("onboard_lan.command_writes", "(not traced)" if command_writes is None else
                ", ".join("0x%02X" % v for v in command_writes) or "none"))
    if setup_before is None or setup_after is None or len(setup_before) != len(setup_after):
        out.append(("onboard_lan.setup_bytes_changed", "(no record to compare)"))
        return
    changed = [i for i in range(len(setup_before)) if setup_before[i] != setup_after[i]]
    out.append(("onboard_lan.setup_bytes_changed", ", ".join(str(i) for i in changed) or "none"))
    mac = setup_after[MAC_OFFSET:MAC_OFFSET + 6]
    out.append(("onboard_lan.setup_station_address", "<the controller's station address>" if mac == station else
                mac.hex()))


def setup_record(variables):
    for v in variables:
        if v["name"] == "Setup" and "data" in v:
            return bytes.fromhex(v["data"])
    return None


def sim_lan(sim, out, side):
    lan = sim["onboard_lan"]
    if not lan["present"]:
        lan_lines(out, False, 0, 0, 0, 0, b"", None, None)
        return
    before = None
    if sim.get("setup_record_stored") is not None:
        before = bytes.fromhex(sim["setup_record_stored"])
    after = setup_record(sim["variables"])
    changes = {c["offset"]: num(c["after"]) for c in lan["setup_bytes_changed"]}
    if before is None and after is not None:
        before = bytes(num(next((c["before"] for c in lan["setup_bytes_changed"] if c["offset"] == i), None))
                       if i in changes else after[i] for i in range(len(after)))
    lan_lines(out, True, num(lan["vendor_id"]), int(lan["class_code"], 16), num(lan["command_at_start"]),
              num(lan["command_at_end"]), bytes.fromhex(lan["station_address"]), before, after,
              [num(w["command_low_byte"]) for w in lan["command_writes"]])


def harness_lan(h, out, side):
    lan = h["onboard_lan"]
    if not lan["present"]:
        lan_lines(out, False, 0, 0, 0, 0, b"", None, None)
        return
    before = bytes.fromhex(h["harness"]["setup_stored"]) if "setup_stored" in h["harness"] else None
    lan_lines(out, True, num(lan["vendor_id"]), num(lan["class_code"]), num(lan["command_at_start"]),
              num(lan["command_at_end"]), bytes.fromhex(lan["station_address"]), before, setup_record(h["variables"]),
              lan.get("command_writes"))


def token_lines(out, accesses, values):
    if not accesses:
        out.append(("tokens.accesses", "none"))
    for i, (kind, token, ns_ok, size, value, status) in enumerate(accesses):
        out.append(("tokens.accesses[%d]" % i, "%s 0x%X, namespace %s, size %d -> %s, value %s" %
                    (kind, token, "ok" if ns_ok else "unknown", size, status, value or "none")))
    out.append(("tokens.values_at_end", ", ".join("0x%X=%s" % tv for tv in sorted(values)) or "none"))


def sim_tokens(sim, out, side):
    t = sim["tokens"]
    token_lines(out, [(a["access"], num(a["token"]), a["namespace_ok"], a["size"], a["value"], status_name(a["status"]))
                      for a in t["accesses"]], [(num(k), v) for k, v in t["values_at_end"].items()])


def harness_tokens(h, out, side):
    t = h["tokens"]
    token_lines(out, [(a["access"], num(a["token"]), a["namespace_ok"], a["size"], a["value"], status_name(a["status"]))
                      for a in t["accesses"]], [(num(v["token"]), v["value"]) for v in t["values_at_end"]])


def service_lines(out, calls):
    if not calls:
        out.append(("platform_services.invoke_service_calls", "none"))
    for i, (request, flag, status) in enumerate(calls):
        out.append(("platform_services.invoke_service_calls[%d]" % i, "request %s, flag %s -> %s" %
                    (request, "TRUE" if flag else "FALSE", status)))


def sim_services(sim, out, side):
    service_lines(out, [(c["request"], c["flag"], status_name(c["status"]))
                        for c in sim["platform_services"]["invoke_service_calls"]])


def harness_services(h, out, side):
    service_lines(out, [(c.get("request", "NULL"), c["flag"], status_name(c["status"]))
                        for c in h["platform_services"]["invoke_service_calls"]])


# ---- The device side: the mailbox, the rendezvous, the device records -----------------------------------

def mailbox_reports(index_hex, data_hex):
    """The reports in the mailbox traffic: (kind, parameters, status reads). A write of register 0
    (0x57) submits registers 18 to 21; an index write of 0 not followed by a data write is a status read."""
    index, data = bytes.fromhex(index_hex), bytes.fromhex(data_hex)
    registers, reports, d = {}, [], 0
    submitted = False
    for reg in index:
        if reg == 0 and submitted:
            reports[-1][2] += 1  # the status read of the wait that follows a submission
            continue
        value = data[d] if d < len(data) else None
        d += 1
        if reg == 0 and value == 0x57:
            kind = registers.get(18)
            params = tuple(registers.get(r) for r in (19, 20, 21)) if kind != 0 else (registers.get(19),)
            reports.append([kind, params, 0])
            registers = {}
            submitted = True
            continue
        submitted = False
        registers[reg] = value
    return reports


def device_lines(out, index_hex, data_hex, connected, members, queries, records):
    out.append(("mailbox.index_port_bytes", index_hex or "none"))
    out.append(("mailbox.data_port_bytes", data_hex or "none"))
    reports = mailbox_reports(index_hex, data_hex)
    if not reports:
        out.append(("mailbox.reports", "none"))
    for i, (kind, params, reads) in enumerate(reports):
        out.append(("mailbox.reports[%d]" % i, "kind %s, registers 19.. = %s, %d status read(s)" %
                    (kind, ", ".join(str(p) for p in params), reads)))
    out.append(("rendezvous.connected", "; ".join(connected) or "none"))
    for i, m in enumerate(members):
        out.append(("rendezvous.group_members[%d]" % i, m))
    out.append(("rendezvous.handle_queries", "; ".join(queries) or "none"))
    for i, r in enumerate(records):
        out.append(("device_records[%d]" % i, r))


LOCATION = re.compile(r"\d+:[0-9A-F]{2}\.\d")


def record_line(location, before, after, installations, unchanged):
    return "%s: flag 0x%X -> 0x%X, installed %d time(s)%s" % (location, before, after, installations,
                                                             "" if unchanged else ", OTHER BYTES CHANGED")


def sim_devices(sim, out, side):
    b, r = sim["board_controller"], sim["storage_rendezvous"]
    connected = []
    for c in r["connected"]:
        m = LOCATION.search(c["controller"])
        connected.append("%s, recursive %s -> %s" % (m.group(0) if m else "not a PCI function",
                                                     "TRUE" if c["recursive"] else "FALSE", status_name(c["status"])))
    members = ["TPL %d, ran during %s" % (m["tpl"], ", ".join(m["ran_during"]) or "nothing") for m in r["group_members"]]
    queries = ["mode %d, type %d -> %s" % (num(q["mode"]), num(q["type"]), status_name(q["status"]))
               for q in r["handle_queries"]]
    records = [record_line(x["location"], x["flag_before"], x["flag_after"], x["installations"],
                           x["other_bytes_unchanged"]) for x in sim["device_records"]]
    device_lines(out, b["index_port_bytes"], b["data_port_bytes"], connected, members, queries, records)


def harness_devices(h, out, side):
    d, m = h["devices"], h.get("mailbox", {})
    connected = ["%s, recursive %s -> %s" % (c["controller"], "TRUE" if c["recursive"] else "FALSE",
                                             status_name(c["status"])) for c in d["connected"]]
    members = ["TPL %d, ran during %s" % (x["tpl"], ", ".join(x["ran_during"]) or "nothing") for x in d["group_members"]]
    queries = ["mode %d, type %d -> %s" % (q["mode"], q["type"], status_name(q["status"])) for q in d["handle_queries"]]
    records = [record_line(x["location"], x["flag_before"], x.get("flag_after", x["flag_before"]), x["installations"],
                           x.get("other_bytes_unchanged", True)) for x in d["device_records"]]
    device_lines(out, m.get("index_port_bytes", ""), m.get("data_port_bytes", ""), connected, members, queries, records)


def devices_checks(h):
    d = h.get("devices", {})
    problems = []
    if not d.get("installed"):
        return problems
    for r in d["readiness"]:
        if r["attempted"] and not r["found"]:
            problems.append("the machine has no function at %s for the readiness protocol" % r["target"])
    for r in d["device_records"]:
        if r["attempted"] and not r["found"]:
            problems.append("the machine has no function at %s for its device record" % r["location"])
    if status_name(d["slot_status"]) not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing PlatformSlotProtocol failed: %s" % status_name(d["slot_status"]))
    if d["unexpected_member_calls"]:
        problems.append("the driver called a member of the device interfaces it never calls")
    return problems


def setup_side_checks(h):
    problems = []
    a = h.get("acpi", {})
    if a.get("installed") and status_name(a["status"]) not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing the ACPI support protocol failed: %s" % status_name(a["status"]))
    if a.get("installed") and "dsdt_address" in a and num(a["dsdt_address"]) + a["dsdt_length"] > 1 << 32:
        problems.append("the DSDT lies above 4 GiB")
    for key in ("tokens", "platform_services"):
        x = h.get(key, {})
        if x.get("installed") and status_name(x["status"]) not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
            problems.append("installing %s failed: %s" % (key, status_name(x["status"])))
    if h.get("platform_services", {}).get("unexpected_member_calls"):
        problems.append("the driver called a member of PlatformServicesProtocol other than InvokeService")
    return problems


# Each area of the comparison that a feature's components add to the simulator's report: the keys
# that must be there, and what the harness reports for it.
AREAS = [
    ("legacy", ("fsegment", "bbs_removals", "bbs_table"), "legacy", sim_legacy, harness_legacy, ("legacy.",)),
    ("ACPI", ("acpi",), "acpi", sim_acpi, harness_acpi, ("acpi.",)),
    ("onboard LAN", ("onboard_lan",), "onboard_lan", sim_lan, harness_lan, ("onboard_lan.",)),
    ("token", ("tokens",), "tokens", sim_tokens, harness_tokens, ("tokens.",)),
    ("platform services", ("platform_services",), "platform_services", sim_services, harness_services,
     ("platform_services.",)),
    ("device", ("board_controller", "storage_rendezvous", "device_records"), "devices", sim_devices,
     harness_devices, ("mailbox.", "rendezvous.", "device_records[")),
]


def skipped_areas(sim):
    """A note for each area the simulator's report does not cover yet."""
    notes = []
    for name, keys, _, _, _, _ in AREAS:
        missing = [k for k in keys if k not in sim]
        if missing:
            notes.append("the %s comparison is skipped: the simulator's report has no %s" % (name, ", ".join(missing)))
    return notes


def area_facts(out, report, is_sim, side):
    for name, keys, harness_key, sim_fn, harness_fn, _ in AREAS:
        if is_sim and all(k in report for k in keys):
            sim_fn(report, out, side)
        elif not is_sim and harness_key in report and report[harness_key].get("installed", True):
            harness_fn(report, out, side)


# ---- The simulator's report -------------------------------------------------------------------------

DETAIL_NAME_GUID = re.compile(r'^"([^"]*)", ([^,\s]+)')


def sim_facts(sim, watched_names):
    """Canonical facts of boardsim's JSON report. watched_names: the variables the harness read back."""
    facts = []
    nvs = sim["nvs_page"]
    events = sim["events"]
    side = Side(num(nvs["address"]) if nvs["allocated"] else None, [num(e["handle"]) for e in events],
                sim.get("onboard_lan", {}).get("station_address"))

    writes = iter(sim["variables_written"])
    notify_index = {e["notify"]: i for i, e in enumerate(events) if e.get("notify")}
    calls = []
    for c in sim["calls"]:
        name, args = c["name"], c["args"]
        status = status_name(c["status"]) if "status" in c else None
        injected = c.get("injected", False)
        detail = c.get("detail", "")
        # The GUID argument as copied at the call, named as the harness's side names it.
        g = guid_name(c["guid"]) if "guid" in c else None
        if name == "LocateProtocol":
            f = [g or detail, "Registration=%s" % pointer(args[1])]
        elif name == "HandleProtocol":
            f = ["Handle=%s" % pointer(args[0]), g or detail]
        elif name == "LocateHandle":
            f = ["SearchType=%d" % num(args[0]), g or "NULL", "SearchKey=%s" % pointer(args[2]),
                 "BufferSize(in)=%d" % num(args[5])]
        elif name == "Pcd.Get64":
            f = ["Token=%d" % num(args[0])]
            status = c["value"]
        elif name == "AllocatePages":
            f = ["Type=%d" % num(args[0]), "MemoryType=%d" % num(args[1]), "Pages=%d" % num(args[2]),
                 "*Memory(in)=0x%X" % num(args[4])]
        elif name == "SetMem":
            f = ["Buffer=%s" % side.address(args[0]), "Size=%d" % num(args[1]), "Value=0x%X" % num(args[2])]
        elif name == "CopyMem":
            f = ["Size=%d" % num(args[2])]
        elif name == "SetVariable":
            w = next(writes)
            f = ['"%s"' % w["name"], guid_name(w["guid"]), "Attributes=%d" % w["attributes"],
                 "DataSize=%d" % w["size"], "Data=%s" % side.variable_data(w["data"])]
        elif name == "GetVariable":
            m = DETAIL_NAME_GUID.match(detail)
            f = ['"%s"' % m.group(1), m.group(2), "Attributes=%s" % pointer(args[2]),
                 "DataSize(in)=%d" % num(args[5])]
        elif name in ("CreateEvent", "CreateEventEx"):
            f = ["Type=0x%X" % num(args[0]), "NotifyTpl=%d" % num(args[1]),
                 "Notify=%s" % ("driver function" if num(args[2]) else "null"), "Context=%s" % pointer(args[3])]
            if name == "CreateEventEx":
                group = canon(detail.split("group ", 1)[1]) if "group " in detail else "NULL"
                f.append("Group=%s" % group)
        elif name == "RegisterProtocolNotify":
            f = [g or detail, "Event=%s" % side.event(args[1])]
        elif name in ("SignalEvent", "CloseEvent"):
            f = ["Event=%s" % side.event(args[0])]
        elif name == "InstallMultipleProtocolInterfaces":
            guids = detail.split(", ") if detail else []
            f = ["Handle=%s" % pointer(args[0])]
            for i, g in enumerate(guids):
                iface = num(args[2 + 2 * i])
                f.append("%s=%s" % (g, "<record at Handle>" if iface == num(args[0]) else pointer(iface)))
        elif name == "InstallConfigurationTable":
            f = [g or detail, "Table=%s" % pointer(args[1])]
        elif name == "AllocatePool":
            f = ["PoolType=%d" % num(args[0]), "Size=%d" % num(args[1])]
        elif name == "FreePool":
            f = ["Buffer=%s" % pointer(args[0])]
        elif name in ("Stall", "RaiseTPL", "RestoreTPL"):
            f = [str(num(args[0]))]
        elif provided_call_fields(name, args) is not None:
            f = provided_call_fields(name, args) + provided_call_extras(name, c)
        else:
            f = ["(a service the harness does not wrap in real firmware)"]
        line = call_line(name, f, status, injected)
        context = c.get("context", "?")
        context = SIM_CONTEXTS.get(context) or ("notification of <event %d>" % notify_index[context]
                                                if context in notify_index else context)
        calls.append("%s, during %s, in %s" % (line, c.get("during_step", "?"), context))

    variables = {}
    stored = {(v["name"], v["guid"].upper()): v for v in sim["variables"]}
    for name, guid in watched_names:
        v = stored.get((name, guid))
        key = '"%s" %s' % (name, guid_name(guid))
        if v is None:
            variables[key] = "not stored"
        else:
            variables[key] = "attributes %d, %d byte(s): %s" % (v["attributes"], v["size"],
                                                               side.variable_data(v["data"]))

    ids = {e["id"]: i for i, e in enumerate(events)}
    event_lines = [event_line(e["type"], e["tpl"], "driver function" if e.get("notify") else "null",
                              canon(e.get("group")), [canon(p) for p in e.get("protocol_notify", [])], e["closed"],
                              e["runs"]) for e in events]
    notifications = ["<event %s> at TPL %d during %s" % (ids.get(n["event"], "?"), n["tpl"], n["during_step"])
                     for n in sim["notifications"]]
    config = [config_entry(t) for t in sim["configuration_table"]]
    common_facts(facts, sim["entry"], sim["script"], sim["hook_interface"], nvs, variables, event_lines,
                 notifications, config)
    area_facts(facts, sim, True, side)
    for i, line in enumerate(calls):
        facts.append(("calls[%d]" % i, line))
    for v in sim.get("violations", []):
        if not v.get("caused_by_injected_fault"):
            facts.append(("violation", "%s: %s" % (v["kind"], v["message"])))
    return facts


# ---- The harness's report ---------------------------------------------------------------------------

def harness_checks(h):
    """What must hold in the firmware run for its report to mean anything; each failure is a message."""
    problems = []
    hx = h["harness"]
    if "board_error" in hx:
        problems.append("the harness refused board.txt: %s (line %s)" % (hx["board_error"], hx["board_error_line"]))
    if not hx["pcd_wrapped"]:
        problems.append("the firmware's PCD_PROTOCOL was not found, so Get64 is not wrapped")
    if num(hx["ecam_base"]) == 0:
        problems.append("no ECAM base found in the firmware's MCFG table")
    if status_name(hx["setup_store_status"]) not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("the harness could not store \"Setup\": %s" % status_name(hx["setup_store_status"]))
    if h["calls_overflowed"]:
        problems.append("the harness's call record overflowed")
    if h["entry"]["ran"] and status_name(hx["load_status"]) != "EFI_SUCCESS":
        problems.append("LoadImage of the driver failed: %s" % status_name(hx["load_status"]))
    if h["entry"].get("unloaded") and hx.get("image_memory_map_type") not in (None, 7):
        problems.append("the unloaded driver's pages are %s, not free memory" %
                        memory_type_name(hx["image_memory_map_type"]))
    nvs = h["nvs_page"]
    for c in h["calls"]:
        if c["name"] == "AllocatePages" and nvs["allocated"] and c.get("status") == "0x0" and \
                num(c["args"][1]) == 10 and num(c["out"]) != num(nvs["address"]):
            problems.append("AllocatePages returned 0x%X but the NVS page is at %s" % (num(c["out"]), nvs["address"]))
        if c["name"] == "Pcd.Get64" and num(c["args"][0]) > 0xFFFF:
            problems.append("Get64's first argument %s looks like an interface pointer, not a token number" %
                            c["args"][0])
        if c["name"] == "Pcd.Get64" and num(c["args"][0]) == 2 and num(c["out"]) != num(hx["ecam_base"]):
            problems.append("Get64(2) answered %s, not the MCFG base %s" % (c["out"], hx["ecam_base"]))
    hook = h["hook_interface"]
    if hook["installed"]:
        if hook["handles"] != 1:
            problems.append("%d handles hold HookInterface" % hook["handles"])
        if not hook["interface_in_image"]:
            problems.append("the HookInterface record is not inside the driver's image")
        if not (hook["run_hooks_in_image"] and hook["run_hooks_returned"]):
            problems.append("HookInterface.RunHooks is not a callable function of the driver")
    for t in h["configuration_table"]:
        if t["guid"].upper() == TIANO_SECTION_GUID and t.get("table_first_16_bytes") != guid_bytes(t["guid"]):
            problems.append("the TianoSection configuration table holds %s, not its own GUID" %
                            t.get("table_first_16_bytes"))
        if t["guid"].upper() == TIANO_SECTION_GUID and t.get("table_memory_map_type") != 4:
            problems.append("the TianoSection configuration table lies in %s, not in the driver's pool "
                            "(EfiBootServicesData)" % memory_type_name(t.get("table_memory_map_type", -1)))
    for e in h["events"]:
        if not e["notify_in_image"]:
            problems.append("event %d's notification function lies outside the driver's image" % e["index"])
    return problems


def harness_facts(h):
    facts = []
    nvs = h["nvs_page"]
    handles = []
    for c in h["calls"]:
        if c["name"] in ("CreateEvent", "CreateEventEx") and c.get("status") == "0x0":
            handles.append(num(c["out"]))
    side = Side(num(nvs["address"]) if nvs["allocated"] else None, handles,
                h.get("onboard_lan", {}).get("station_address"))
    # Real firmware hands a closed event's memory to the next event created, so an event handle
    # names the most recent event created with it.
    side.event_index = {}
    created = 0
    calls = []
    for c in h["calls"]:
        if c["name"] in ("CreateEvent", "CreateEventEx") and c.get("status") == "0x0":
            side.event_index[num(c["out"])] = created
            created += 1
        name, args = c["name"], c["args"]
        status = status_name(c["status"]) if "status" in c else None
        injected = c.get("injected", False)
        g = guid_name(c["guid"]) if "guid" in c else "NULL"
        if name == "LocateProtocol":
            f = [g, "Registration=%s" % pointer(args[1])]
        elif name == "HandleProtocol":
            f = ["Handle=%s" % pointer(args[0]), g]
        elif name == "LocateHandle":
            f = ["SearchType=%d" % num(args[0]), g, "SearchKey=%s" % pointer(args[2]), "BufferSize(in)=%d" % num(c["in"])]
        elif name == "Pcd.Get64":
            f = ["Token=%d" % num(args[0])]
            status = "0x%X" % num(c["out"])
        elif name == "AllocatePages":
            f = ["Type=%d" % num(args[0]), "MemoryType=%d" % num(args[1]), "Pages=%d" % num(args[2]),
                 "*Memory(in)=0x%X" % num(c["in"])]
        elif name == "SetMem":
            f = ["Buffer=%s" % side.address(args[0]), "Size=%d" % num(args[1]), "Value=0x%X" % num(args[2])]
        elif name == "CopyMem":
            f = ["Size=%d" % num(args[2])]
        elif name == "SetVariable":
            f = ['"%s"' % c["variable"], g, "Attributes=%d" % num(args[2]), "DataSize=%d" % num(args[3]),
                 "Data=%s" % side.variable_data(c["data"])]
        elif name == "GetVariable":
            f = ['"%s"' % c["variable"], g, "Attributes=%s" % pointer(args[2]), "DataSize(in)=%d" % num(c["in"])]
        elif name in ("CreateEvent", "CreateEventEx"):
            f = ["Type=0x%X" % num(args[0]), "NotifyTpl=%d" % num(args[1]),
                 "Notify=%s" % ("driver function" if num(args[2]) else "null"), "Context=%s" % pointer(args[3])]
            if name == "CreateEventEx":
                f.append("Group=%s" % (g if num(args[4]) else "NULL"))
        elif name == "RegisterProtocolNotify":
            f = [g, "Event=%s" % side.event(args[1])]
        elif name in ("SignalEvent", "CloseEvent"):
            f = ["Event=%s" % side.event(args[0])]
        elif name == "InstallMultipleProtocolInterfaces":
            f = ["Handle=%s" % pointer(args[0])]
            # args: Handle, then GUID/interface pairs, then the terminating null.
            pairs = [(args[i], args[i + 1]) for i in range(1, len(args) - 1, 2)]
            for i, (_, iface) in enumerate(pairs):
                label = g if i == 0 else "<guid %d>" % i
                f.append("%s=%s" % (label, "<record at Handle>" if num(iface) == num(args[0]) else pointer(iface)))
        elif name == "InstallConfigurationTable":
            f = [g, "Table=%s" % pointer(args[1])]
        elif name == "AllocatePool":
            f = ["PoolType=%d" % num(args[0]), "Size=%d" % num(args[1])]
        elif name == "FreePool":
            f = ["Buffer=%s" % pointer(args[0])]
        elif name in ("Stall", "RaiseTPL", "RestoreTPL"):
            f = [str(num(args[0]))]
        elif provided_call_fields(name, args) is not None:
            f = provided_call_fields(name, args) + provided_call_extras(name, c)
        else:
            f = ["(unknown)"]
        context = ("notification of <event %d>" % c["context_event"] if "context_event" in c
                   else HARNESS_CONTEXTS.get(c.get("context"), c.get("context")))
        calls.append("%s, during %s, in %s" % (call_line(name, f, status, injected), c["step"], context))

    variables = {}
    for v in h["variables"]:
        key = '"%s" %s' % (v["name"], guid_name(v["guid"]))
        if status_name(v["status"]) == "EFI_NOT_FOUND":
            variables[key] = "not stored"
        elif status_name(v["status"]) != "EFI_SUCCESS":
            variables[key] = "unreadable: %s" % status_name(v["status"])
        else:
            variables[key] = "attributes %d, %d byte(s): %s" % (v["attributes"], v["size"], side.variable_data(v["data"]))

    event_lines = [event_line(e["type"], e["tpl"], "driver function", e.get("group") and guid_name(e["group"]),
                              [guid_name(p) for p in e["protocol_notify"]], e["closed"], e["runs"])
                   for e in h["events"]]
    notifications = ["<event %d> at TPL %d during %s" % (n["event_index"], n["tpl"], n["during_step"])
                     for n in h["notifications"]]
    config = [config_entry(t) for t in h["configuration_table"]]
    common_facts(facts, h["entry"], h["script"], h["hook_interface"], nvs, variables, event_lines, notifications,
                 config)
    area_facts(facts, h, False, side)
    for i, line in enumerate(calls):
        facts.append(("calls[%d]" % i, line))
    return facts


def watched_variables(h):
    return [(v["name"], v["guid"].upper()) for v in h["variables"]]


def compare(sim, harness):
    """Returns a list of text lines describing every difference; empty when the two runs agree."""
    problems = ["firmware run: " + p for p in harness_checks(harness) + legacy_checks(harness) +
                                             setup_side_checks(harness) + devices_checks(harness)]
    left = sim_facts(sim, watched_variables(harness))
    right = harness_facts(harness)
    # An area the simulator does not report yet is compared on neither side.
    skipped = [p for _, keys, _, _, _, prefixes in AREAS if not all(k in sim for k in keys) for p in prefixes]
    right = [(k, v) for k, v in right if not any(k.startswith(p) for p in skipped)]
    lmap, rmap = dict(left), dict(right)
    keys = [k for k, _ in left] + [k for k, _ in right if k not in lmap]
    out = list(problems)
    for k in keys:
        if k.startswith("calls["):
            continue
        a, b = lmap.get(k, "(absent)"), rmap.get(k, "(absent)")
        if a != b:
            out.append("%s differs:\n    simulator: %s\n    firmware:  %s" % (k, a, b))
    lc = [v for k, v in left if k.startswith("calls[")]
    rc = [v for k, v in right if k.startswith("calls[")]
    if lc != rc:
        out.append("the driver's service calls differ (- simulator, + firmware):")
        out.extend("    " + line for line in difflib.unified_diff(lc, rc, "simulator", "firmware", lineterm="", n=2))
    return out


def render(facts):
    return "\n".join("%s = %s" % kv for kv in facts)
