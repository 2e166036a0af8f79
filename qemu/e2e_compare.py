#!/usr/bin/env python3
"""Compares what the driver did in the simulator with what it did in real firmware.

Both sides write the same boot report (report/, the one writer built into boardsim and into the
harness): the calls with their arguments decoded, the events, the variables, the NVS page, the
configuration table, each with the same names. This module renders a report into canonical facts,
one "path = value" line each, normalising only what differs by nature: the NVS page's address, the
machine's station address, what only one side can see (the variables the firmware run did not read
back, the functions' names in the simulator). Any fact that differs is a failure, printed as a
readable diff. Python 3 standard library only.
"""
import difflib
import re


def num(text):
    return int(text, 16) if isinstance(text, str) else int(text)


def status_name(value):
    """Both sides name the statuses they know and write any other in hex."""
    return value


def guid_bytes(text):
    """The 16 bytes of a registry-format GUID as EFI_GUID lays them out in memory, as lowercase hex."""
    parts = text.split("-")
    head = (int(parts[0], 16).to_bytes(4, "little") + int(parts[1], 16).to_bytes(2, "little") +
            int(parts[2], 16).to_bytes(2, "little"))
    return (head + bytes.fromhex(parts[3] + parts[4])).hex()


def pointer(value):
    return "null" if num(value) == 0 else "<ptr>"


class Side:
    """What differs by nature between the two machines: the NVS page's address, the station address
    the onboard LAN controller holds."""

    def __init__(self, report):
        nvs = report["nvs_page"]
        self.nvs_address = num(nvs["address"]) if nvs["allocated"] else None
        self.station = report.get("onboard_lan", {}).get("station_address")

    def address(self, value):
        v = num(value)
        if self.nvs_address is not None and v == self.nvs_address:
            return "<nvs page>"
        return "null" if v == 0 else "<ptr>"

    def data(self, data_hex):
        """Bytes as hex: the NVS page's address and the station address by name."""
        if self.nvs_address is not None and data_hex == self.nvs_address.to_bytes(8, "little").hex():
            return "<nvs page address>"
        if self.station:
            i = data_hex.find(self.station)
            while i >= 0 and i % 2:
                i = data_hex.find(self.station, i + 1)
            if i >= 0:
                data_hex = data_hex[:i] + "<station address>" + data_hex[i + len(self.station):]
        return data_hex

    def field(self, text):
        return "Data=" + self.data(text[5:]) if text.startswith("Data=") else text


def call_line(c, side):
    text = c["name"] + "".join(" " + side.field(f) for f in c["fields"])
    if "value" in c:
        text += " -> " + c["value"]
    elif "status" in c:
        text += " -> " + c["status"]
    if c.get("injected"):
        text += " [injected]"
    return "%s, during %s, in %s" % (text, c["during_step"], c["context"])


def event_line(e):
    parts = ["type %s" % e["type"], "TPL %d" % e["tpl"], "notify %s" % e["notify"]]
    if "group" in e:
        parts.append("group %s" % e["group"])
    parts += ["on installation of %s" % w for w in e["protocol_notify"]]
    parts.append("closed" if e["closed"] else "open")
    parts.append("ran %d time(s)" % e["runs"])
    return ", ".join(parts)


def variable_line(v, side):
    if v["status"] == "EFI_NOT_FOUND":
        return "not stored"
    if v["status"] != "EFI_SUCCESS":
        return "unreadable: %s" % v["status"]
    return "attributes %d, %d byte(s): %s" % (v["attributes"], v["size"], side.data(v["data"]))


def boot_facts(r, side, watched):
    """The facts of the report's common part. watched: the variables the firmware run read back,
    (name, GUID name); the simulator's store holds every variable."""
    out = []
    entry = r["entry"]
    out.append(("entry.ran", str(entry["ran"]).lower()))
    if entry["ran"]:
        out.append(("entry.status", entry["status"]))
        out.append(("entry.unloaded", str(entry["unloaded"]).lower()))
    out.append(("script", ", ".join(r["script"])))
    hook = r["hook_interface"]
    out.append(("hook_interface.installed", str(hook["installed"]).lower()))
    if hook["installed"]:
        out.append(("hook_interface.handles", str(hook["handles"])))
        out.append(("hook_interface.handle_matches", str(hook["handle_matches"]).lower()))
    nvs = r["nvs_page"]
    out.append(("nvs_page.allocated", str(nvs["allocated"]).lower()))
    if nvs["allocated"]:
        for key in ("pages", "memory_map_type", "below_4gib", "page_aligned", "first_bytes"):
            out.append(("nvs_page." + key, str(nvs[key]).lower() if isinstance(nvs[key], bool) else str(nvs[key])))
    stored = {(v["name"], v["guid_name"]): v for v in r["variables"]}
    for key in sorted(watched):
        v = stored.get(key)
        out.append(('variables["%s" %s]' % key, "not stored" if v is None else variable_line(v, side)))
    for i, e in enumerate(r["events"]):
        out.append(("events[%d]" % i, event_line(e)))
    for i, n in enumerate(r["notifications"]):
        out.append(("notifications[%d]" % i, "event %d at TPL %d during %s" % (n["event"], n["tpl"], n["during_step"])))
    if not r["configuration_table"]:
        out.append(("configuration_table", "none"))
    for i, t in enumerate(r["configuration_table"]):
        out.append(("configuration_table[%d]" % i, "%s, table starts %s" %
                    (t["guid_name"], t.get("table_first_16_bytes", "(not readable)"))))
    for v in r["violations"]:
        if not v["caused_by_injected_fault"]:
            out.append(("violation", "%s: %s" % (v["kind"], v["message"])))
    return out


# ---- The legacy side and the ACPI side: both reports' "areas" ------------------------------------------

def legacy_facts(r, out, side):
    lg = r["areas"]["legacy"]
    out.append(("legacy.window_open_at_end", str(lg["window_open_at_end"]).lower()))
    # The firmware run's register writes come from QEMU's trace, which the runner adds.
    pam0 = lg.get("pam0_writes", r.get("legacy", {}).get("pam0_writes"))
    out.append(("legacy.pam0_writes", "(not traced)" if pam0 is None else
                ", ".join("0x%02X" % num(v) for v in pam0) or "none"))
    if not lg["fsegment_changes"]:
        out.append(("legacy.fsegment_changes", "none"))
    for i, c in enumerate(lg["fsegment_changes"]):
        out.append(("legacy.fsegment_changes[%d]" % i, "%s: %s -> %s" % (c["address"], c["before"], c["after"])))
    if not lg["removals"]:
        out.append(("legacy.removals", "none"))
    for i, c in enumerate(lg["removals"]):
        text = "RemoveBbsEntry(%d) -> %s%s" % (c["index"], c["status"], " [injected]" if c.get("injected") else "")
        out.append(("legacy.removals[%d]" % i, text + (": " + c["entry"] if "entry" in c else "")))
    out.append(("legacy.bbs_table.count", str(len(lg["bbs_table"]))))
    for i, e in enumerate(lg["bbs_table"]):
        out.append(("legacy.bbs_table[%d]" % i, "priority %s, %s, class %s/%s, type %s, %s" %
                    (e["boot_priority"], e["location"], e["class"], e["subclass"], e["device_type"], e["handle"])))


def legacy_checks(h):
    lg = h.get("legacy", {})
    problems = []
    if not lg.get("installed"):
        return problems
    if lg["image_given"] and not lg["image_loaded"]:
        problems.append("the board's legacy image did not read back from the F segment after the copy (PAM0)")
    for key, what in (("services_status", "LegacyServicesProtocol"), ("bios_status", "the legacy BIOS interface")):
        if lg[key] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
            problems.append("installing %s failed: %s" % (what, lg[key]))
    for p in lg["device_paths"]:
        if p["status"] != "EFI_SUCCESS":
            problems.append("installing device path %s failed: %s" % (p["name"], p["status"]))
    if lg["unexpected_member_calls"]:
        problems.append("the driver called %d member(s) of the legacy interfaces it never calls" %
                        lg["unexpected_member_calls"])
    return problems


def acpi_facts(r, out, side):
    a = r["areas"]["acpi"]
    out.append(("acpi.tables", ", ".join(a["tables"]) or "none"))
    d = a.get("dsdt")
    if d is None:
        out.append(("acpi.dsdt", "none"))
        return
    out.append(("acpi.dsdt.length", str(d["length"])))
    out.append(("acpi.dsdt.valid_checksum_before", str(d["valid_checksum_before"]).lower()))
    out.append(("acpi.dsdt.valid_checksum_after", str(d["valid_checksum_after"]).lower()))
    if not d["changes"]:
        out.append(("acpi.dsdt.changes", "none"))
    # The NVS page's address, wherever the DSDT now holds it, by name.
    page = side.nvs_address.to_bytes(4, "little").hex() if side.nvs_address is not None and \
        side.nvs_address < 1 << 32 else None
    for i, c in enumerate(d["changes"]):
        after = c["after"].replace(page, "<nvs page>") if page else c["after"]
        out.append(("acpi.dsdt.changes[%d]" % i, "offset %d: %s -> %s" % (num(c["address"]), c["before"], after)))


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
    # Where the controller's station address lies in the record after the boot, found by its bytes.
    at = setup_after.find(station) if station else -1
    out.append(("onboard_lan.setup_station_address", "<the controller's station address> at offset %d" % at
                if at >= 0 else "not in the record"))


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
    ("legacy", ("fsegment", "bbs_removals", "bbs_table"), "legacy", legacy_facts, legacy_facts, ("legacy.",)),
    ("ACPI", ("acpi",), "acpi", acpi_facts, acpi_facts, ("acpi.",)),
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


# ---- The facts of each side ------------------------------------------------------------------------

def facts(report, is_sim, watched):
    side = Side(report)
    out = boot_facts(report, side, watched)
    area_facts(out, report, is_sim, side)
    out += [("calls[%d]" % i, call_line(c, side)) for i, c in enumerate(report["calls"])]
    return out


def sim_facts(sim, watched_names):
    """Canonical facts of boardsim's JSON report. watched_names: the variables the harness read back."""
    return facts(sim, True, watched_names)


def harness_facts(h):
    return facts(h, False, watched_variables(h))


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
    if hx["setup_store_status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("the harness could not store \"Setup\": %s" % hx["setup_store_status"])
    if hx["calls_overflowed"]:
        problems.append("the harness's call record overflowed")
    if h["entry"]["ran"] and hx["load_status"] != "EFI_SUCCESS":
        problems.append("LoadImage of the driver failed: %s" % hx["load_status"])
    if h["entry"].get("unloaded") and hx.get("image_memory_map_type") not in (None, "EfiConventionalMemory"):
        problems.append("the unloaded driver's pages are %s, not free memory" % hx["image_memory_map_type"])
    nvs = h["nvs_page"]
    for c in h["calls"]:
        raw = c["raw"]
        if c["name"] == "AllocatePages" and nvs["allocated"] and c.get("status") == "EFI_SUCCESS" and \
                num(raw["args"][1]) == 10 and num(raw["out"]) != num(nvs["address"]):
            problems.append("AllocatePages returned %s but the NVS page is at %s" % (raw["out"], nvs["address"]))
        if c["name"] == "Pcd.Get64" and num(raw["args"][0]) > 0xFFFF:
            problems.append("Get64's first argument %s looks like an interface pointer, not a token number" %
                            raw["args"][0])
        if c["name"] == "Pcd.Get64" and num(raw["args"][0]) == 2 and num(c["value"]) != num(hx["ecam_base"]):
            problems.append("Get64(2) answered %s, not the MCFG base %s" % (c["value"], hx["ecam_base"]))
    if h["hook_interface"]["installed"]:
        if h["hook_interface"]["handles"] != 1:
            problems.append("%d handles hold HookInterface" % h["hook_interface"]["handles"])
        if not hx["hook_interface_in_image"]:
            problems.append("the HookInterface record is not inside the driver's image")
        if not (hx["run_hooks_in_image"] and hx["run_hooks_returned"]):
            problems.append("HookInterface.RunHooks is not a callable function of the driver")
    for t in h["configuration_table"]:
        if t["guid_name"] == "TianoSection" and t.get("table_first_16_bytes") != guid_bytes(t["guid"]):
            problems.append("the TianoSection configuration table holds %s, not its own GUID" %
                            t.get("table_first_16_bytes"))
        if t["guid_name"] == "TianoSection" and t.get("memory_map_type") != "EfiBootServicesData":
            problems.append("the TianoSection configuration table lies in %s, not in the driver's pool "
                            "(EfiBootServicesData)" % t.get("memory_map_type", "no known memory"))
    for i, inside in enumerate(hx["event_notify_in_image"]):
        if not inside:
            problems.append("event %d's notification function lies outside the driver's image" % i)
    return problems


def watched_variables(h):
    return [(v["name"], v["guid_name"]) for v in h["variables"]]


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
