#!/usr/bin/env python3
"""Compares what the driver did in the simulator with what it did in real firmware.

Both sides write the same boot report (report/, the one writer built into boardsim and into the
harness). This module renders a report into canonical facts, one "path = value" line per field,
normalising only what differs by nature: the NVS page's address and the machine's station address
wherever bytes hold them, and what only one side can see (the variables the firmware run did not read
back, the functions' names in the simulator, what QEMU's logs add to the firmware run). Any fact that
differs is a failure, printed as a readable diff; the calls are diffed as lines. Python 3 standard
library, and python3-jsonschema for validating a report against the committed report schema.
"""
import copy
import difflib
import json
import os
import re
import uuid


def num(text):
    return int(text, 16) if isinstance(text, str) else int(text)


def guid_bytes(text):
    """The 16 bytes of a registry-format GUID as EFI_GUID lays them out in memory, as lowercase hex."""
    return uuid.UUID(text).bytes_le.hex()


def replace_bytes(data_hex, pattern, name):
    """data_hex with each occurrence of the bytes pattern (hex, at a byte boundary) replaced by name."""
    out, i = [], 0
    while True:
        j = data_hex.find(pattern, i)
        while j >= 0 and j % 2:
            j = data_hex.find(pattern, j + 1)
        if j < 0:
            return "".join(out) + data_hex[i:]
        out += [data_hex[i:j], name]
        i = j + len(pattern)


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
        if self.nvs_address is not None and self.nvs_address < 1 << 32:
            data_hex = replace_bytes(data_hex, self.nvs_address.to_bytes(4, "little").hex(), "<nvs page>")
        if self.station:
            data_hex = replace_bytes(data_hex, self.station, "<station address>")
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


def variable_line(v, side):
    if v["status"] == "EFI_NOT_FOUND":
        return "not stored"
    if v["status"] != "EFI_SUCCESS":
        return "unreadable: %s" % v["status"]
    return "attributes %s, %d byte(s): %s" % (v["attributes"], v["size"], side.data(v["data"]))


# The writer's keys that both sides report alike, compared field by field.
COMPARED = ("verdict", "script", "hook_interface", "nvs_page", "setup_changes", "events", "notifications",
            "configuration_table")
# Fields only one side can see, or whose value differs by nature between the machines.
# The LAN controller's BARs are each firmware's assignment on its own controller model; which mailbox
# report was for which slot record, and the reports decoded from the port bytes, only the simulator
# tells (the harness does not see the mailbox: QEMU's logs give the bytes, compared as they are). The
# DSDT region's new offset is the NVS page's address; that it points at the page is compared.
ONE_SIDE = re.compile(r"^(nvs_page\.address|verdict\.violations_caused_by_faults|events\[\d+\]\.function|"
                      r"notifications\[\d+\]\.function|configuration_table\[\d+\]\.memory_map_type|"
                      r"onboard_lan\.bars(\[\d+\]\..*)?|devices\.slots\[\d+\]\.mailbox_reports(\[\d+\])?|"
                      r"devices\.mailbox_reports_for_the_whole_table(\[\d+\])?|"
                      r"devices\.mailbox\.(reports|unsubmitted_writes)([\[.].*)?|"
                      r"acpi\.dsdt\.exbu_regions\[\d+\]\.region_offset_after)$")


def boot_facts(r, side, watched):
    """The facts of the report apart from the calls. watched: the variables the firmware run read
    back, (name, GUID name); the simulator's store holds every variable."""
    out = []
    for key in COMPARED:
        if key in r:
            flatten(key, r[key], side, out)
    # Each area is a fact prefix of its own: legacy., acpi., devices., ...
    areas = firmware_areas(r)
    for key in sorted(areas):
        flatten(key, areas[key], side, out)
    out = [(k, v) for k, v in out if not ONE_SIDE.match(k)]
    stored = {(v["name"], v["guid_name"]): v for v in r["variables"]}
    for key in sorted(watched):
        v = stored.get(key)
        out.append(('variables["%s" %s]' % key, "not stored" if v is None else variable_line(v, side)))
    for v in r["violations"]:
        if not v["caused_by_injected_fault"]:
            out.append(("violation", "%s: %s" % (v["kind"], v["message"])))
    return out


# ---- The one shape: every report validates against the committed report schema ----------------------

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "boards", "schema",
                           "report.schema.json")


def shape_problems(report, name, schema_path=SCHEMA_PATH):
    """Each value of the report that does not fit the committed report schema, as "NAME: PATH: why";
    empty when the report has the document's shape."""
    import jsonschema  # only the validation needs it (python3-jsonschema)
    with open(schema_path) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    return ["%s: %s: %s" % (name, e.json_path, e.message[:200])
            for e in sorted(validator.iter_errors(report), key=lambda e: e.json_path)]


# ---- What the driver did to the board's parts: both reports' "areas", fact by fact ----------------------

def firmware_areas(r):
    """The report's areas. What the runner reads from QEMU's own logs (the PAM0 and command-register
    writes, the mailbox bytes) it writes where the simulator reports it (run_harness.py)."""
    return copy.deepcopy(r["areas"])


def flatten(path, value, side, out):
    """One fact per leaf, "path = value"; an empty list is the fact "none"."""
    if isinstance(value, dict):
        for key in sorted(value):
            flatten("%s.%s" % (path, key), value[key], side, out)
    elif isinstance(value, list):
        if not value:
            out.append((path, "none"))
        for i, item in enumerate(value):
            flatten("%s[%d]" % (path, i), item, side, out)
    elif isinstance(value, bool):
        out.append((path, str(value).lower()))
    else:
        out.append((path, side.data(value) if isinstance(value, str) else str(value)))


def legacy_checks(h):
    lg = h["harness"].get("legacy", {})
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


def devices_checks(h):
    d = h["harness"].get("devices", {})
    problems = []
    if not d.get("installed"):
        return problems
    for r in d["readiness"]:
        if r["attempted"] and not r["found"]:
            problems.append("the machine has no function at %s for the readiness protocol" % r["target"])
    records = h["areas"].get("devices", {}).get("device_records", [])
    for i, r in enumerate(d["device_records"]):
        if r["attempted"] and not r["found"]:
            where = records[i]["location"] if i < len(records) else "record %d" % i
            problems.append("the machine has no function at %s for its device record" % where)
    if d["slot_status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing PlatformSlotProtocol failed: %s" % d["slot_status"])
    if d["unexpected_member_calls"]:
        problems.append("the driver called a member of the device interfaces it never calls")
    return problems


def setup_side_checks(h):
    problems = []
    a = h["harness"].get("acpi", {})
    dsdt = h["areas"].get("acpi", {}).get("dsdt") or {}
    if a.get("installed") and a["status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
        problems.append("installing the ACPI support protocol failed: %s" % a["status"])
    if a.get("installed") and "dsdt_address" in a and num(a["dsdt_address"]) + dsdt.get("length", 0) > 1 << 32:
        problems.append("the DSDT lies above 4 GiB")
    for key in ("tokens", "platform_services"):
        x = h["harness"].get(key, {})
        if x.get("installed") and x["status"] not in ("EFI_SUCCESS", "EFI_NOT_FOUND"):
            problems.append("installing %s failed: %s" % (key, x["status"]))
    if h["harness"].get("platform_services", {}).get("unexpected_member_calls"):
        problems.append("the driver called a member of PlatformServicesProtocol other than InvokeService")
    return problems


# ---- The facts of each side ------------------------------------------------------------------------

def facts(report, watched):
    side = Side(report)
    out = boot_facts(report, side, watched)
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
    if h["verdict"]["entry"] != "not run" and hx["load_status"] != "EFI_SUCCESS":
        problems.append("LoadImage of the driver failed: %s" % hx["load_status"])
    if h["verdict"].get("unloaded") and hx.get("image_memory_map_type") not in (None, "EfiConventionalMemory"):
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
        if c["name"] == "Pcd.Get64" and num(raw["args"][0]) == num(hx["ecam_base_token"]) and \
                num(c["value"]) != num(hx["ecam_base"]):
            problems.append("Get64(%s) answered %s, not the MCFG base %s" % (hx["ecam_base_token"], c["value"],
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
