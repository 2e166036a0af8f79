#!/usr/bin/env python3
"""The real-firmware comparison: one board file drives boardsim and the harness in QEMU.

    e2e.py run --board BOARD.json --boardsim BOARDSIM --efi-bin DIR --work DIR [--console]
        boots the board in the simulator (its OVMF firmware profile) and in real firmware, and fails
        with a readable diff when the observables or the driver's service calls differ.
    e2e.py selftest --board BOARD.json --boardsim BOARDSIM --work DIR
        the comparison's own test, on the reports a "run" left in DIR: the unchanged reports must
        agree, and every deliberate fault in the table below must be reported.

Builds nothing: build the host and efi presets first. Python 3 standard library only.
"""
import argparse
import copy
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_compare  # noqa: E402
import run_harness  # noqa: E402


# Board-file sections of the features' components. A boardsim built before a feature was merged
# refuses its section; the section is then left out of the simulator's run (the driver of that
# build has no hooks that would use it) and the area's comparison is skipped with a note.
FEATURE_SECTIONS = ("legacy", "acpi", "onboard_lan", "tokens", "platform_services", "devices")


def board_for_boardsim(boardsim, board, work, notes):
    known = run_harness.reference_board(boardsim)
    with open(board) as f:
        content = json.load(f)
    unknown = [k for k in FEATURE_SECTIONS if k in content and k not in known]
    if not unknown:
        return board
    for k in unknown:
        del content[k]
        notes.append("this boardsim has no \"%s\" board section yet; the simulator runs the board without it" % k)
    # The copy lives in the work folder: file names in the board become absolute.
    folder = os.path.dirname(os.path.abspath(board))
    if content.get("legacy", {}).get("fsegment_image"):
        content["legacy"]["fsegment_image"] = os.path.join(folder, content["legacy"]["fsegment_image"])
    path = os.path.join(work, "board-for-boardsim.json")
    with open(path, "w") as f:
        json.dump(content, f)
    return path


def run_boardsim(boardsim, board, out_path):
    result = subprocess.run([boardsim, "run", board, "--format", "json"], capture_output=True, text=True)
    # Exit 3 is a boot with invariant violations: still a report, and the comparison shows them.
    if result.returncode not in (0, 3):
        raise run_harness.RunError("boardsim failed (%d): %s" % (result.returncode, result.stderr.strip()))
    with open(out_path, "w") as f:
        f.write(result.stdout)
    return json.loads(result.stdout)


def command_run(a):
    started = time.monotonic()
    harness = os.path.join(a.efi_bin, "BoardE2eHarness.efi")
    driver = os.path.join(a.efi_bin, "BoardPlatformDxe.efi")
    try:
        os.makedirs(a.work, exist_ok=True)
        notes = []
        sim = run_boardsim(a.boardsim, board_for_boardsim(a.boardsim, a.board, a.work, notes),
                           os.path.join(a.work, "sim.json"))
        report, qemu_seconds = run_harness.run(a.board, harness, driver, a.boardsim, a.work, a.timeout, a.console)
    except run_harness.RunError as e:
        print("e2e: " + str(e))
        return 1
    with open(os.path.join(a.work, "facts-simulator.txt"), "w") as f:
        f.write(e2e_compare.render(e2e_compare.sim_facts(sim, e2e_compare.watched_variables(report))) + "\n")
    with open(os.path.join(a.work, "facts-firmware.txt"), "w") as f:
        f.write(e2e_compare.render(e2e_compare.harness_facts(report)) + "\n")
    differences = e2e_compare.shape_problems(sim, "simulator report") + \
        e2e_compare.shape_problems(report, "firmware report") + e2e_compare.compare(sim, report)
    total = time.monotonic() - started
    for note in notes:
        print("e2e: note: " + note)
    print("e2e: %s: QEMU %.1f s, total %.1f s; facts in %s" % (os.path.basename(a.board), qemu_seconds, total,
                                                            os.path.join(a.work, "facts-*.txt")))
    if differences:
        print("e2e: a report does not fit the report schema, or the simulator and real firmware differ:")
        print("\n".join(differences))
        return 1
    print("e2e: the simulator and real firmware agree on every compared fact")
    return 0


# ---- The comparison's self-test --------------------------------------------------------------------

def calls_named(report, name):
    return [c for c in report["calls"] if c["name"] == name]


def mutate_status(report, name, status):
    calls_named(report, name)[-1]["status"] = status


def drop_call(report, name):
    report["calls"].remove(calls_named(report, name)[0])


def swap_first_calls(report, first, second):
    i = report["calls"].index(calls_named(report, first)[0])
    j = report["calls"].index(calls_named(report, second)[0])
    report["calls"][i], report["calls"][j] = report["calls"][j], report["calls"][i]


def mutate_configuration_table(report):
    """A first table byte changed, or (while the driver installs no entry) an entry made up."""
    entries = report["configuration_table"]
    if entries:
        first = entries[-1]["table_first_16_bytes"]
        entries[-1]["table_first_16_bytes"] = ("%02x" % (int(first[:2], 16) ^ 0xFF)) + first[2:]
    else:
        entries.append({"guid": MADE_UP_GUID, "guid_name": MADE_UP_GUID, "table_first_16_bytes": "00" * 16})


MADE_UP_GUID = "11111111-2222-3333-4444-555555555555"


def call_field(report, name, prefix, nth=0):
    """The index in the fields of the nth call of that name of the field that starts with prefix."""
    call = calls_named(report, name)[nth]
    return call["fields"], next(i for i, f in enumerate(call["fields"]) if f.startswith(prefix))


def mutate_field(report, name, prefix, value, nth=0):
    fields, i = call_field(report, name, prefix, nth)
    fields[i] = prefix + value


def flip_first_data_byte(report, name, nth):
    fields, i = call_field(report, name, "Data=", nth)
    data = fields[i][len("Data="):]
    fields[i] = "Data=%02x" % (int(data[:2], 16) ^ 0xFF) + data[2:]


# Each case changes the simulator's report the way a wrong model would, and names the fact that the
# comparison must then report as different.
SIMULATOR_FAULTS = [
    ("entry status", lambda r: r["verdict"].update(entry="EFI_OUT_OF_RESOURCES"), "verdict.entry"),
    ("driver not unloaded", lambda r: r["verdict"].update(unloaded=True), "verdict.unloaded"),
    ("NVS page of another memory type", lambda r: r["nvs_page"].update(memory_map_type="EfiBootServicesData"),
     "nvs_page.memory_map_type"),
    ("NVS page not cleared", lambda r: r["nvs_page"].update(first_bytes="ff" + r["nvs_page"]["first_bytes"][2:]),
     "nvs_page.first_bytes"),
    ("global-variable namespace rule missing", lambda r: mutate_status(r, "SetVariable", "EFI_SUCCESS"),
     "service calls"),
    ("LastSsdState data", lambda r: flip_first_data_byte(r, "SetVariable", -1), "service calls"),
    ("GNVS_PTR not the page's address", lambda r: mutate_field(r, "SetVariable", "Data=", "0010000000000000"),
     "service calls"),
    ("AllocatePages limit", lambda r: mutate_field(r, "AllocatePages", "*Memory(in)=", "0xFFFFFFFFF"),
     "service calls"),
    ("Get64 value", lambda r: calls_named(r, "Pcd.Get64")[0].update(value="0xE0000000"), "service calls"),
    ("a call missing", lambda r: drop_call(r, "GetVariable"), "service calls"),
    ("two calls swapped", lambda r: swap_first_calls(r, "SetMem", "SetVariable"), "service calls"),
    ("a call's status", lambda r: mutate_status(r, "InstallMultipleProtocolInterfaces", "EFI_OUT_OF_RESOURCES"),
     "service calls"),
    ("a call in another step", lambda r: r["calls"][-1].update(during_step="ready-to-boot"), "service calls"),
    ("a call from other driver code", lambda r: r["calls"][-1].update(context="RunReadyToBootHooks"),
     "service calls"),
    ("an event's run count", lambda r: r["events"][0].update(runs=r["events"][0]["runs"] + 1), "events[0]"),
    ("an event's TPL", lambda r: r["events"][1].update(tpl=16), "events[1]"),
    ("an event closed", lambda r: r["events"][2].update(closed=True), "events[2]"),
    ("a notification in another step", lambda r: r["notifications"][0].update(during_step="milestone-b"),
     "notifications[0]"),
    ("HookInterface handle member", lambda r: r["hook_interface"].update(handle_matches=False),
     "hook_interface.handle_matches"),
    ("Setup record", lambda r: [v.update(data="ff" + v["data"][2:]) for v in r["variables"] if v["name"] == "Setup"],
     'variables["Setup" SetupVariable]'),
    ("a configuration-table entry", mutate_configuration_table, "configuration_table"),
    ("an invariant violation", lambda r: r["violations"].append(
        {"kind": "tpl", "message": "made up", "caused_by_injected_fault": False}), "violation"),
]

# Faults of the legacy side's model, for reports whose board exercises it.
def legacy(report):
    return report["areas"]["legacy"]


LEGACY_FAULTS = [
    ("a store the window would have dropped", lambda r: legacy(r)["fsegment_changes"].append(
        {"address": "0xF0000", "before": "00", "after": "01"}), "legacy.fsegment_changes"),
    ("a stamped byte of another value", lambda r: legacy(r)["fsegment_changes"][-1].update(
        after="ff" + legacy(r)["fsegment_changes"][-1]["after"][2:]), "legacy.fsegment_changes"),
    ("the window left open", lambda r: legacy(r).update(window_open_at_end=True), "legacy.window_open_at_end"),
    ("a close that never reached the chipset", lambda r: legacy(r)["pam0_writes"].pop(), "legacy.pam0_writes"),
    ("a removal of another index", lambda r: legacy(r)["removals"][-1].update(index=7), "legacy.removals"),
    ("removal marks instead of compacting", lambda r: legacy(r)["bbs_table"].append(dict(legacy(r)["bbs_table"][-1])),
     "legacy.bbs_table"),
]


def mutate_region_length(report):
    """The last byte the driver wrote into the DSDT (the region's length) of another value."""
    change = report["areas"]["acpi"]["dsdt"]["changes"][-1]
    change["after"] = change["after"][:-2] + "%02x" % (int(change["after"][-2:], 16) ^ 0xFF)


def mutate_station_address(report):
    """Another station address copied into "Setup": the record and where the address lies in it."""
    lan = report["areas"]["onboard_lan"]
    station = lan["station_address"]
    for v in report["variables"]:
        if v["name"] == "Setup":
            at = v["data"].find(station)
            v["data"] = v["data"][:at] + "%02x" % (int(station[:2], 16) ^ 0xFF) + v["data"][at + 2:]
    lan["station_address_in_setup_at"] = -1


def mutate_station_in_setup_changes(report):
    """One byte of the station address in "Setup"'s changes of another value: masking the field
    as one must not hide it."""
    station = report["areas"]["onboard_lan"]["station_address"]
    change = next(c for c in report["setup_changes"] if station in c["after"])
    at = change["after"].find(station) + 4
    change["after"] = change["after"][:at] + "%02x" % (int(change["after"][at:at + 2], 16) ^ 0xFF) + \
        change["after"][at + 2:]


# Faults of the ACPI side, the LAN capture, the tokens and the platform services.
ACPI_FAULTS = [
    ("the region's length not patched", mutate_region_length, "acpi.dsdt.changes"),
    ("the checksum left invalid", lambda r: r["areas"]["acpi"]["dsdt"].update(valid_checksum_after=False),
     "acpi.dsdt.valid_checksum_after"),
    ("a DSDT byte written outside the declaration", lambda r: r["areas"]["acpi"]["dsdt"]["changes"].append(
        {"address": "0x64", "before": "00", "after": "01"}), "acpi.dsdt.changes"),
    ("another station address in Setup", mutate_station_address, "onboard_lan.station_address_in_setup_at"),
    ("a station byte of another value in Setup's changes", mutate_station_in_setup_changes, "setup_changes"),
    ("the command register not restored", lambda r: r["areas"]["onboard_lan"].update(command_at_end="0x7"),
     "onboard_lan.command"),
    ("the command register's restoring write missing", lambda r: r["areas"]["onboard_lan"]["command_writes"].pop(),
     "onboard_lan.command_writes"),
    ("a token write of another value", lambda r: [a.update(value="02") for a in r["areas"]["tokens"]["accesses"]
                                                   if a["access"] == "write"], "tokens.accesses"),
    ("InvokeService with FALSE",
     lambda r: r["areas"]["platform_services"]["invoke_service_calls"][0].update(flag=False),
     "platform_services.invoke_service_calls"),
]

# Faults of the device side.
def devices(report):
    return report["areas"]["devices"]


DEVICE_FAULTS = [
    ("a mailbox byte of another value", lambda r: devices(r)["mailbox"].update(
        data_port_bytes="05" + devices(r)["mailbox"]["data_port_bytes"][2:]), "mailbox"),
    ("a status read more", lambda r: devices(r)["mailbox"].update(
        index_port_bytes=devices(r)["mailbox"]["index_port_bytes"] + "00"), "mailbox"),
    ("another controller connected", lambda r: devices(r)["connected"][0].update(controller="00:1F.5"),
     "devices.connected"),
    ("a group member that never ran", lambda r: devices(r)["group_members"][0].update(ran_during=[]),
     "devices.group_members"),
    ("a NIC's flag left set", lambda r: devices(r)["device_records"][0].update(flag_after="0x1"), "device_records[0]"),
    ("another device behind a slot's bridge", lambda r: devices(r)["slots"][0].update(device_class_code="0x10601"),
     "devices.slots[0].device_class_code"),
]

# Faults on the firmware side that the must-hold checks catch.
FIRMWARE_FAULTS = [
    ("notify outside the image", lambda h: h["harness"]["event_notify_in_image"].__setitem__(0, False),
     "firmware run"),
    ("Get64 given an interface pointer",
     lambda h: calls_named(h, "Pcd.Get64")[0]["raw"]["args"].__setitem__(0, "0xF08E2C0"), "firmware run"),
    ("Get64 not answered from MCFG", lambda h: calls_named(h, "Pcd.Get64")[0].update(value="0x0"), "firmware run"),
    ("RunHooks not callable", lambda h: h["harness"].update(run_hooks_returned=False), "firmware run"),
    ("TianoSection table not holding its GUID", lambda h: h["configuration_table"].append(
        {"guid": MADE_UP_GUID, "guid_name": "TianoSection", "table_first_16_bytes": "00" * 16,
         "memory_map_type": "EfiBootServicesData"}), "firmware run"),
    ("NVS address unlike the allocation", lambda h: calls_named(h, "AllocatePages")[0]["raw"].update(out="0x1000"),
     "firmware run"),
]


def check_comparison_rules(sim, harness):
    """Rules of the comparison itself: an area only one side reports is a difference, on either side."""
    failures = []
    for name, report in (("simulator", sim), ("firmware", harness)):
        for key in report["areas"]:
            changed = copy.deepcopy(report)
            del changed["areas"][key]
            found = e2e_compare.compare(changed, harness) if name == "simulator" else e2e_compare.compare(sim, changed)
            if not any(line.startswith(key + ".") for line in found):
                failures.append("the %s area missing from the %s report was not reported: %s" % (key, name, found))
    return failures


# Faults of shape in the firmware run's report, each refused with the path of the value that does not
# fit: (what, mutation, the path).
SHAPE_FAULTS = [
    ("a key the document does not describe", lambda h: h.update(legacy={"installed": True}), "$"),
    ("a harness key the document does not describe", lambda h: h["harness"].update(bar0="0xC1020000"), "$.harness"),
    ("a location with a decimal bus", lambda h: h["areas"]["devices"]["device_records"][0].update(location="0:19.0"),
     "$.areas.devices.device_records[0].location"),
    ("a PAM0 write as a number", lambda h: h["areas"]["legacy"].update(pam0_writes=[16]),
     "$.areas.legacy.pam0_writes[0]"),
    ("a token as a number", lambda h: h["harness"].update(ecam_base_token=2), "$.harness.ecam_base_token"),
    ("an absent memory type as a word", lambda h: h["harness"].update(image_memory_map_type=7),
     "$.harness.image_memory_map_type"),
    ("a harness fact missing", lambda h: h["harness"].pop("load_status"), "$.harness"),
]


def check_shapes(sim, harness):
    """Both reports fit the committed report schema, and every fault of shape is refused at its path."""
    failures = e2e_compare.shape_problems(sim, "simulator report") + \
        e2e_compare.shape_problems(harness, "firmware report")
    for name, mutate, path in SHAPE_FAULTS:
        h = copy.deepcopy(harness)
        try:
            mutate(h)
        except (KeyError, IndexError):
            continue  # the part is not on this board
        found = e2e_compare.shape_problems(h, "firmware report")
        if not any(line.startswith("firmware report: %s: " % path) for line in found):
            failures.append("shape fault '%s' was not refused at %s; got: %s" % (name, path, found))
    return failures


def command_selftest(a):
    try:
        with open(os.path.join(a.work, "sim.json")) as f:
            sim = json.load(f)
        with open(os.path.join(a.work, "harness.json")) as f:
            harness = json.load(f)
    except OSError as e:
        print("e2e selftest: no reports of a run in %s (%s)" % (a.work, e))
        return 1
    failures = check_comparison_rules(sim, harness) + check_shapes(sim, harness)
    baseline = e2e_compare.compare(sim, harness)
    if baseline:
        failures.append("the unchanged reports already differ:\n" + "\n".join(baseline))
    cases = list(SIMULATOR_FAULTS)
    areas = sim["areas"]
    if areas.get("legacy", {}).get("fsegment_changes") and areas.get("legacy", {}).get("removals"):
        cases += LEGACY_FAULTS
    if (areas.get("acpi", {}).get("dsdt") or {}).get("exbu_regions") and \
            areas.get("platform_services", {}).get("invoke_service_calls") and sim.get("setup_changes"):
        cases += ACPI_FAULTS
    if (areas.get("devices", {}).get("mailbox") or {}).get("data_port_bytes") and \
            areas.get("devices", {}).get("connected") and areas.get("devices", {}).get("device_records"):
        cases += DEVICE_FAULTS
    for name, mutate, expected in cases:
        s = copy.deepcopy(sim)
        mutate(s)
        found = e2e_compare.compare(s, harness)
        if not any(expected in line for line in found):
            failures.append("simulator fault '%s' was not reported as a difference in %s; got: %s" %
                            (name, expected, found))
    firmware_cases = list(FIRMWARE_FAULTS)
    if harness["harness"].get("legacy", {}).get("image_given"):
        firmware_cases.append(("legacy image not in the F segment",
                               lambda h: h["harness"]["legacy"].update(image_loaded=False), "firmware run"))
    for name, mutate, expected in firmware_cases:
        h = copy.deepcopy(harness)
        mutate(h)
        found = e2e_compare.compare(sim, h)
        if not any(expected in line for line in found):
            failures.append("firmware fault '%s' was not reported; got: %s" % (name, found))
    # A real model fault, not an edited report: the board's own firmware profile accepts
    # "LastSsdState" under EFI_GLOBAL_VARIABLE, which OVMF refuses.
    with open(a.board) as f:
        board = json.load(f)
    board["firmware"] = {"profile": "board"}
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "board-profile.json")
        with open(path, "w") as f:
            json.dump(board, f)
        other = run_boardsim(a.boardsim, path, os.path.join(tmp, "sim.json"))
    found = e2e_compare.compare(other, harness)
    if not any("LastSsdState" in line and "EFI_SUCCESS" in line for line in found):
        failures.append("the board firmware profile's acceptance of LastSsdState was not reported; got: %s" % found)
    else:
        print("e2e selftest: the board profile differs from OVMF, as reported:")
        print("\n".join(found))
    if failures:
        print("e2e selftest: FAILED")
        print("\n".join(failures))
        return 1
    print("e2e selftest: every deliberate fault was reported")
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--board", required=True)
    r.add_argument("--boardsim", required=True)
    r.add_argument("--efi-bin", required=True)
    r.add_argument("--work", required=True)
    r.add_argument("--timeout", type=int, default=50)
    r.add_argument("--console", action="store_true", help="copy the firmware's console to standard output")
    s = sub.add_parser("selftest")
    s.add_argument("--board", required=True)
    s.add_argument("--boardsim", required=True)
    s.add_argument("--work", required=True)
    a = p.parse_args()
    return command_run(a) if a.command == "run" else command_selftest(a)


if __name__ == "__main__":
    sys.exit(main())
