#!/usr/bin/env python3
"""The dispatched run compared with the simulator: the driver and the companion driver inserted
into OVMF's DXE volume and started by the DXE core (run_dispatched.py), then boardsim on the same
board with a boot script equal to the points the real boot went through, in the same order, and
the two reports compared fact by fact as for the harness's run (e2e_compare.py).

    e2e_dispatched.py run --board BOARD.json --boardsim BOARDSIM --fwpack FWPACK --efi-bin DIR --work DIR
                          [--entry-fails] [--image DIR]
(--entry-fails: the board injects a fault that makes the driver's entry fail; run_dispatched.py's
check_failed_entry says what must hold then; --image: boot the image the build made, see
run_dispatched.py --build-image) writes, besides run_dispatched.py's files, DIR/board-dispatched.json (the board with the script the
firmware went through), DIR/sim.json, DIR/harness.json and DIR/facts-{simulator,firmware}.txt.
    e2e_dispatched.py selftest --work DIR
the comparison's own test on the reports a "run" left in DIR: the unchanged reports must agree, and
each deliberate fault (the harness run's tables where they apply to a real boot, and the faults of
the boot's own order below) must be reported.

Builds nothing: build the host and efi presets first. Python 3 standard library only.
"""
import argparse
import copy
import json
import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_compare  # noqa: E402
import run_dispatched  # noqa: E402
import run_harness  # noqa: E402

# The companion makes each milestone from one of its notifications at TPL_CALLBACK; the driver's
# notification of it runs when that one returns, as at the end of a step held at TPL_CALLBACK.
STEP_TPL = {"milestone-a": "callback", "controllers-ready": "callback", "device-records": "callback",
            "milestone-b": "callback", "milestone-c": "callback"}


def script_of(points):
    """The board-file script of the points the real boot went through, one step per point."""
    script = []
    for point in points:
        step = {"step": point}
        if point in STEP_TPL:
            step["tpl"] = STEP_TPL[point]
        script.append(step)
    return script


def board_with_script(board_path, points, work):
    with open(board_path) as f:
        board = json.load(f)
    board["script"] = script_of(points)
    # File names in the board become absolute: the copy lives in the work folder.
    folder = os.path.dirname(os.path.abspath(board_path))
    for section, key in (("legacy", "fsegment_image"), ("acpi", "dsdt")):
        if board.get(section, {}).get(key):
            board[section][key] = os.path.join(folder, board[section][key])
    path = os.path.join(work, "board-dispatched.json")
    with open(path, "w") as f:
        json.dump(board, f, indent=2)
        f.write("\n")
    return path


def command_run(a):
    started = time.monotonic()
    work = os.path.abspath(a.work)
    try:
        facts, report = run_dispatched.run(
            a.fwpack, os.path.join(a.efi_bin, "BoardPlatformDxe.efi"), work, timeout=a.timeout,
            console_to_stdout=a.console, companion=os.path.join(a.efi_bin, "BoardCompanionDxe.efi"),
            board_path=a.board, boardsim=a.boardsim, entry_fails=a.entry_fails,
            image_dir=os.path.abspath(a.image) if a.image else None)
        notes = []
        board = board_with_script(a.board, report["script"], work)
        sim = e2e.run_boardsim(a.boardsim, e2e.board_for_boardsim(a.boardsim, board, work, notes),
                               os.path.join(work, "sim.json"))
    except (run_dispatched.RunError, run_harness.RunError) as e:
        print("e2e dispatched: " + str(e))
        return 1
    # Both reports as received, before anything below leaves a fact out of the comparison.
    shape = e2e_compare.shape_problems(sim, "simulator report") + \
        e2e_compare.shape_problems(report, "companion report")
    if a.entry_fails:
        # The DXE core loads the next images into the unloaded driver's pages, so their memory type
        # at the report says nothing about the unload (check_failed_entry checks the unload itself:
        # the driver's handle no longer carries its image).
        report["harness"].pop("image_memory_map_type", None)
        notes.append("the unloaded driver's pages hold the images loaded after it; their memory type is not compared")
    with open(os.path.join(work, "facts-simulator.txt"), "w") as f:
        f.write(e2e_compare.render(e2e_compare.sim_facts(sim, e2e_compare.watched_variables(report))) + "\n")
    with open(os.path.join(work, "facts-firmware.txt"), "w") as f:
        f.write(e2e_compare.render(e2e_compare.harness_facts(report)) + "\n")
    differences = shape + e2e_compare.compare(sim, report)
    for note in notes:
        print("e2e dispatched: note: " + note)
    print("e2e dispatched: %s dispatched by the DXE core from FvFile(%s); points %s; QEMU %.1f s, total %.1f s"
          % (run_dispatched.DRIVER_NAME, facts["file_guid"], " ".join(report["script"]), facts["boot_seconds"],
             time.monotonic() - started))
    if differences:
        print("e2e dispatched: a report does not fit the report schema, or the simulator and the dispatched "
              "boot differ:")
        print("\n".join(differences))
        return 1
    print("e2e dispatched: the simulator and the dispatched boot agree on every compared fact")
    return 0


# The harness run's simulator faults that change a call only the legacy-boot group's notification
# makes (the refused "LastSsdState", the reading of "Setup", the last call being in another step and
# driver function): OVMF never signals that group, so in the dispatched boot they would change
# nothing or name a call that is not there. BOOT_ORDER_FAULTS has their counterparts.
LEGACY_BOOT_ONLY = ("a call missing", "global-variable namespace rule missing", "LastSsdState data",
                    "a call in another step", "a call from other driver code")


def swap_points(report, first, second):
    script = report["script"]
    i, j = script.index(first), script.index(second)
    script[i], script[j] = script[j], script[i]


def event_of_group(report, group):
    return [e for e in report["events"] if e.get("group") == group][0]


# The board areas' faults of the harness runs that the dispatched board exercises: the storage
# rendezvous, its storage-ready group member and the device records through the steps the
# companion chains after milestone A (the removals of BBS entries and the LAN capture need steps
# only a scripted boot makes).
AREA_FAULTS = ("a store the window would have dropped", "a stamped byte of another value", "the window left open",
               "a close that never reached the chipset", "removal marks instead of compacting",
               "the region's length not patched", "the checksum left invalid",
               "a DSDT byte written outside the declaration", "a token write of another value",
               "InvokeService with FALSE", "a mailbox byte of another value", "a status read more",
               "another controller connected", "a group member that never ran", "a NIC's flag left set")


# Faults of the boot's order and points, on the simulator's report: (what, mutation, the fact the
# comparison must name).
BOOT_ORDER_FAULTS = [
    ("two points in another order", lambda r: swap_points(r, "milestone-a", "milestone-b"), "script"),
    ("a ready-to-boot signal fewer", lambda r: r["script"].pop(), "script"),
    ("the legacy-boot group signalled", lambda r: event_of_group(r, "EventLegacyBoot").update(runs=1), "events[3]"),
    ("a milestone's notification in the step before", lambda r: r["notifications"][2].update(
        during_step="milestone-a"), "notifications[2]"),
    ("the ready-to-boot notifications at another TPL", lambda r: r["notifications"][-1].update(tpl=16),
     "notifications[%d]"),
    ("the driver's variable write missing", lambda r: e2e.drop_call(r, "SetVariable"), "service calls"),
    ("the variable write refused", lambda r: e2e.mutate_status(r, "SetVariable", "EFI_INVALID_PARAMETER"),
     "service calls"),
    ("the last call in another step", lambda r: r["calls"][-1].update(during_step="milestone-c"), "service calls"),
    ("the last call from other driver code", lambda r: r["calls"][-1].update(context="RunLegacyBootHooks"),
     "service calls"),
]

# On the firmware's side: a point the real boot never reached.
FIRMWARE_ORDER_FAULTS = [
    ("the legacy-boot group signalled", lambda h: h["script"].append("legacy-boot"), "script"),
]


def command_selftest(a):
    try:
        with open(os.path.join(a.work, "sim.json")) as f:
            sim = json.load(f)
        with open(os.path.join(a.work, "harness.json")) as f:
            harness = json.load(f)
    except OSError as e:
        print("e2e dispatched selftest: no reports of a run in %s (%s)" % (a.work, e))
        return 1
    failures = e2e.check_shapes(sim, harness)
    baseline = e2e_compare.compare(sim, harness)
    if baseline:
        failures.append("the unchanged reports already differ:\n" + "\n".join(baseline))
    known = {c[0] for c in e2e.SIMULATOR_FAULTS + e2e.LEGACY_FAULTS + e2e.ACPI_FAULTS + e2e.DEVICE_FAULTS}
    failures += ["the harness runs' tables have no fault '%s' any more" % n
                 for n in LEGACY_BOOT_ONLY + AREA_FAULTS if n not in known]
    last_notification = "notifications[%d]" % (len(sim["notifications"]) - 1)
    cases = [c for c in e2e.SIMULATOR_FAULTS if c[0] not in LEGACY_BOOT_ONLY] + \
        [c for c in e2e.LEGACY_FAULTS + e2e.ACPI_FAULTS + e2e.DEVICE_FAULTS if c[0] in AREA_FAULTS] + \
        [(n, m, last_notification if e == "notifications[%d]" else e) for n, m, e in BOOT_ORDER_FAULTS]
    for name, mutate, expected in cases:
        s = copy.deepcopy(sim)
        mutate(s)
        found = e2e_compare.compare(s, harness)
        if not any(expected in line for line in found):
            failures.append("simulator fault '%s' was not reported as a difference in %s; got: %s" %
                            (name, expected, found))
    firmware_cases = list(e2e.FIRMWARE_FAULTS) + FIRMWARE_ORDER_FAULTS
    for name, mutate, expected in firmware_cases:
        h = copy.deepcopy(harness)
        mutate(h)
        found = e2e_compare.compare(sim, h)
        if not any(expected in line for line in found):
            failures.append("firmware fault '%s' was not reported; got: %s" % (name, found))
    if failures:
        print("e2e dispatched selftest: FAILED")
        print("\n".join(failures))
        return 1
    print("e2e dispatched selftest: all %d deliberate faults were reported" % (len(cases) + len(firmware_cases)))
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--board", required=True)
    r.add_argument("--boardsim", required=True)
    r.add_argument("--fwpack", required=True)
    r.add_argument("--efi-bin", required=True)
    r.add_argument("--work", required=True)
    r.add_argument("--timeout", type=float, default=90)
    r.add_argument("--image", help="the folder of an image run_dispatched.py --build-image made (the build's)")
    r.add_argument("--entry-fails", action="store_true", help="the board makes the driver's entry fail")
    r.add_argument("--console", action="store_true", help="copy the firmware's console to standard output")
    s = sub.add_parser("selftest")
    s.add_argument("--work", required=True)
    a = p.parse_args()
    return command_run(a) if a.command == "run" else command_selftest(a)


if __name__ == "__main__":
    sys.exit(main())
