#!/usr/bin/env python3
"""Compares what the driver did in the simulator with what it did in real firmware.

Both sides write the same boot report (report/, the one writer built into boardsim and into the
harness): the calls with their arguments decoded, the events, the variables, the NVS page, the
configuration table, and under "areas" what the driver did to the board's own parts, each with the
same names. This module renders a report into canonical facts,
one "path = value" line each, normalising only what differs by nature: the NVS page's address, the
machine's station address, what only one side can see (the variables the firmware run did not read
back, the functions' names in the simulator). Any fact that differs is a failure, printed as a
readable diff. Python 3 standard library only.
"""
import difflib


def num(text):
    return int(text, 16) if isinstance(text, str) else int(text)


def guid_bytes(text):
    """The 16 bytes of a registry-format GUID as EFI_GUID lays them out in memory, as lowercase hex."""
    parts = text.split("-")
    head = (int(parts[0], 16).to_bytes(4, "little") + int(parts[1], 16).to_bytes(2, "little") +
            int(parts[2], 16).to_bytes(2, "little"))
    return (head + bytes.fromhex(parts[3] + parts[4])).hex()


class Side:
    """What differs by nature between the two machines: the NVS page's address, the station address
    the onboard LAN controller holds."""

    def __init__(self, report):
        nvs = report["nvs_page"]
        self.nvs_address = num(nvs["address"]) if nvs["allocated"] else None
        self.station = report["areas"].get("onboard_lan", {}).get("station_address")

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
    for i, f in enumerate(r["verdict"]["faults"]):
        out.append(("verdict.faults[%d]" % i, "%s call %d -> %s, %s" % (
            f["service"], f["call"], f["status"], "fired" if f["fired"] else "never fired")))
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
    if "setup_changes" in r:
        if not r["setup_changes"]:
            out.append(("setup.changes", "none"))
        for i, c in enumerate(r["setup_changes"]):
            out.append(("setup.changes[%d]" % i, "offset %d: %s -> %s" % (num(c["address"]), c["before"],
                                                                          side.data(c["after"]))))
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


def lan_facts(r, out, side):
    lan = r["areas"]["onboard_lan"]
    out.append(("onboard_lan.id", "vendor %s, class %s" % (lan["vendor_id"], lan["class_code"])))
    out.append(("onboard_lan.command", "%s at start, %s at end" % (lan["command_at_start"], lan["command_at_end"])))
    # The firmware run's register writes come from QEMU's trace, which the runner adds.
    writes = lan.get("command_writes", r.get("onboard_lan", {}).get("command_writes"))
    out.append(("onboard_lan.command_writes", "(not traced)" if writes is None else
                ", ".join("0x%02X" % num(v) for v in writes) or "none"))
    # Where the controller's station address lies in "Setup" after the boot, found by its bytes.
    setup = next((v for v in r["variables"] if v["name"] == "Setup" and "data" in v), None)
    at = setup["data"].find(lan["station_address"]) if setup else -1
    out.append(("onboard_lan.setup_station_address", "<the controller's station address> at offset %d" % (at // 2)
                if at >= 0 and at % 2 == 0 else "not in the record"))


def token_facts(r, out, side):
    t = r["areas"]["tokens"]
    if not t["accesses"]:
        out.append(("tokens.accesses", "none"))
    for i, a in enumerate(t["accesses"]):
        out.append(("tokens.accesses[%d]" % i, "%s %s, namespace %s, size %d -> %s, value %s" %
                    (a["access"], a["token"], "ok" if a["namespace_ok"] else "unknown", a["size"], a["status"],
                     a["value"] or "none")))
    values = sorted((num(v["token"]), v["value"]) for v in t["values_at_end"])
    out.append(("tokens.values_at_end", ", ".join("0x%X=%s" % tv for tv in values) or "none"))


def service_facts(r, out, side):
    calls = r["areas"]["platform_services"]["invoke_service_calls"]
    if not calls:
        out.append(("platform_services.invoke_service_calls", "none"))
    for i, c in enumerate(calls):
        out.append(("platform_services.invoke_service_calls[%d]" % i, "request %s, flag %s -> %s" %
                    (c["request"], "TRUE" if c["flag"] else "FALSE", c["status"])))


def device_facts(r, out, side):
    d = r["areas"]["devices"]
    # The firmware run's mailbox bytes come from QEMU's port logs, which the runner adds.
    m = d.get("mailbox", r.get("mailbox", {}))
    out.append(("mailbox.index_port_bytes", m.get("index_port_bytes") or "none"))
    out.append(("mailbox.data_port_bytes", m.get("data_port_bytes") or "none"))
    out.append(("rendezvous.connected", "; ".join("%s, recursive %s -> %s" % (
        c["controller"], "TRUE" if c["recursive"] else "FALSE", c["status"]) for c in d["connected"]) or "none"))
    for i, m in enumerate(d["group_members"]):
        out.append(("rendezvous.group_members[%d]" % i, "TPL %d, ran during %s" %
                    (m["tpl"], ", ".join(m["ran_during"]) or "nothing")))
    out.append(("rendezvous.handle_queries", "; ".join("mode %d, type %d -> %s" % (q["mode"], q["type"], q["status"])
                                                       for q in d["handle_queries"]) or "none"))
    for i, x in enumerate(d["device_records"]):
        out.append(("device_records[%d]" % i, "%s: flag %s -> %s, installed %d time(s)%s" % (
            x["location"], x["flag_before"], x["flag_after"], x["installations"],
            "" if x["other_bytes_unchanged"] else ", OTHER BYTES CHANGED")))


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
    if d["slot_status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing PlatformSlotProtocol failed: %s" % d["slot_status"])
    if d["unexpected_member_calls"]:
        problems.append("the driver called a member of the device interfaces it never calls")
    return problems


def setup_side_checks(h):
    problems = []
    a = h.get("acpi", {})
    if a.get("installed") and a["status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing the ACPI support protocol failed: %s" % a["status"])
    if a.get("installed") and "dsdt_address" in a and num(a["dsdt_address"]) + a["dsdt_length"] > 1 << 32:
        problems.append("the DSDT lies above 4 GiB")
    for key in ("tokens", "platform_services"):
        x = h.get(key, {})
        if x.get("installed") and x["status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
            problems.append("installing %s failed: %s" % (key, x["status"]))
    if h.get("platform_services", {}).get("unexpected_member_calls"):
        problems.append("the driver called a member of PlatformServicesProtocol other than InvokeService")
    return problems


# Each area of the comparison: the report key under "areas" and the fact prefixes it owns. An
# area one side does not report is reported as absent there.
AREAS = [
    ("legacy", legacy_facts, ("legacy.",)),
    ("acpi", acpi_facts, ("acpi.",)),
    ("onboard_lan", lan_facts, ("onboard_lan.",)),
    ("tokens", token_facts, ("tokens.",)),
    ("platform_services", service_facts, ("platform_services.",)),
    ("devices", device_facts, ("mailbox.", "rendezvous.", "device_records[")),
]


def area_facts(out, report, side):
    for key, facts_of, _ in AREAS:
        if key in report["areas"]:
            facts_of(report, out, side)


# ---- The facts of each side ------------------------------------------------------------------------

def facts(report, watched):
    side = Side(report)
    out = boot_facts(report, side, watched)
    area_facts(out, report, side)
    out += [("calls[%d]" % i, call_line(c, side)) for i, c in enumerate(report["calls"])]
    return out


def sim_facts(sim, watched_names):
    """Canonical facts of boardsim's JSON report. watched_names: the variables the harness read back."""
    return facts(sim, watched_names)


def harness_facts(h):
    return facts(h, watched_variables(h))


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
        if c["name"] == "Pcd.Get64" and num(raw["args"][0]) == hx["ecam_base_token"] and \
                num(c["value"]) != num(hx["ecam_base"]):
            problems.append("Get64(%d) answered %s, not the MCFG base %s" % (hx["ecam_base_token"], c["value"],
                                                                            hx["ecam_base"]))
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
