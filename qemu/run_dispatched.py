#!/usr/bin/env python3
"""The dispatched run: the driver as a firmware file in OVMF's DXE volume, started by the DXE core.

Packs the driver image with `fwpack ffs`, inserts it (and any further firmware files, such as a
companion driver) into a copy of Debian's OVMF_CODE_4M.fd with `fwpack insert`, checks with
`fwpack ls` that the result holds the driver's file, checksums valid, inside the volume that holds
the DXE core, and boots that image on q35 (TCG) with a private copy of OVMF_VARS_4M.fd. No boot
option works, so OVMF starts its internal shell, which runs startup.nsh from the FAT volume: the
variable "GNVS_PTR" as the firmware stores it (dmpstore), the handles carrying HookInterface (dh),
every loaded image with its name and firmware-file path (dh -v -p LoadedImage) and the memory map
(memmap), in which the page "GNVS_PTR" names must be ACPI NVS memory; then `reset -s`.
Python 3 standard library only.

    run_dispatched.py --fwpack build/host/bin/fwpack --driver build/efi/bin/BoardPlatformDxe.efi \
                      --boardsim BOARDSIM --work DIR [--ffs EXTRA.ffs]... [--compress none|lzma]
                      [--timeout 90] [--console] [--companion BoardCompanionDxe.efi --board BOARD.json]

writes DIR/dispatch.json (what the firmware showed), DIR/console.log, DIR/listing.txt (fwpack ls of
the image), DIR/insert.txt, DIR/qemu-command.txt and the image DIR/OVMF_CODE_4M-dispatched.fd.
Exit status 0 when the driver was dispatched and did its entry work, 1 otherwise (with the reason).

With --companion, the companion driver is packed with the dependency expression BEFORE <the
driver's file> and inserted beside it: the DXE core starts it immediately before the driver. It
reads the board (plan.bin, the board's plan as run_harness.py lays it out) from QEMU's
firmware-configuration files under opt/board/, installs the board's interfaces, records the
driver's calls, makes the milestones at points of the real boot, and prints the harness's report
when the shell resets the machine: DIR/harness.json, with the mailbox ports and the traced
configuration writes added as run_harness.py adds them. The runner then checks from that report
where the driver's notifications ran (PCI enumeration complete from the PCI bus driver,
ready-to-boot from the boot manager before the shell starts, legacy boot never).

    run_dispatched.py --build-image --fwpack FWPACK --driver DRIVER.efi [--companion COMPANION.efi] --work DIR
    run_dispatched.py --image DIR ... (a run as above that boots that image)

packs and inserts once (DIR/OVMF_CODE_4M-dispatched.fd and DIR/image.json), and boots that image
without packing again: the build makes it once (the e2e_dispatched_image target) for every
dispatched boot. The shell's 5 s countdown before startup.nsh is ended by a key on the console.

    run_dispatched.py --selftest --work DIR

checks the checks on a finished run's console.log: the run as it was must pass, and each deliberate
fault of selftest_faults (a fact of the firmware's answer removed or altered) must be reported.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import uuid

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_harness  # noqa: E402

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
BEGIN, END = "=====DISPATCH-REPORT-BEGIN=====", "=====DISPATCH-REPORT-END====="
DRIVER_NAME = "BoardPlatformDxe"
# "GNVS_PTR" is stored under the vendor GUID of this name; HookInterface is published under the
# other. The shell needs them spelled out: `boardsim guids` gives them from the driver's declarations.
SHARED_NVS_VARIABLE = "SharedNvsVariable"
HOOK_INTERFACE = "HookInterface"
COMPANION_NAME = "BoardCompanionDxe"
COMPANION_READY_TO_BOOT = "board companion: ready to boot"
# The names the report gives these GUIDs (report/names.cpp): the companion's report uses them.
PCI_ENUMERATION_COMPLETE_GUID = ("PciEnumerationComplete",)
READY_TO_BOOT_GUID = ("EventGroupReadyToBoot",)
LEGACY_BOOT_GUID = ("EventLegacyBoot",)
# The handles' order in OVMF's database is the order the DXE core loaded the images.
PCI_BUS_DRIVER = "PciBusDxe"
LATER_IMAGES = (PCI_BUS_DRIVER,)


class RunError(Exception):
    pass


def run_tool(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RunError("%s failed (exit %d): %s" % (" ".join(command), result.returncode, result.stderr.strip()))
    return result.stdout


def guid_texts(boardsim):
    """The registry form of every GUID the reports name, by name (`boardsim guids`)."""
    if not boardsim:
        raise RunError("the GUIDs the shell is given come from `boardsim guids`: give --boardsim")
    return dict(line.split() for line in run_tool([boardsim, "guids"]).splitlines() if line.strip())


def startup_script(guids):
    lines = [
        "echo " + BEGIN,
        "dmpstore -guid %s GNVS_PTR" % guids[SHARED_NVS_VARIABLE],
        "dh -p " + guids[HOOK_INTERFACE],
        "dh -v -p LoadedImage",
        "memmap",
        "echo " + END,
        "reset -s",
    ]
    return "".join(line + "\r\n" for line in lines)


def clean_console(text):
    """The console without terminal escapes and carriage returns."""
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")


def report_section(console):
    begin = console.rfind("\n" + BEGIN)
    end = console.find(END, begin + 1) if begin >= 0 else -1
    if begin < 0 or end < 0:
        raise RunError("the shell never ran startup.nsh to its end (see console.log)")
    return console[begin:end]


def parse_report(text, file_guid, guids):
    facts = {}
    m = re.search(r"Variable (\S+) '%s:GNVS_PTR' DataSize = 0x([0-9A-Fa-f]+)\s*\n\s*00000000: ([0-9A-F -]+)\*"
                  % guids[SHARED_NVS_VARIABLE], text)
    if m:
        data = bytes.fromhex(m.group(3).replace("-", " "))
        facts["gnvs_ptr"] = {"attributes": m.group(1), "size": int(m.group(2), 16),
                             "value": "0x%X" % int.from_bytes(data[:8], "little")}
    m = re.search(r"Handle dump by protocol '%s'\s*\n\s*([0-9A-F]+): %s" % (guids[HOOK_INTERFACE], guids[HOOK_INTERFACE]),
                  text)
    if m:
        facts["hook_interface_handle"] = m.group(1)
    images = []
    for m in re.finditer(r"\n([0-9A-F]+): ([^\n]*?)LoadedImage\([0-9A-F]+\)\s+Name\.+: (\S+)", text):
        path = re.search(r"ImageDevicePath\([0-9A-F]+\)\s+(\S+)", m.group(2))
        images.append({"handle": m.group(1), "device_path": path.group(1) if path else "", "name": m.group(3)})
    facts["loaded_images"] = [i["name"] for i in images]
    facts["image_files"] = {m.group(1): i["name"] for i in images
                            for m in [re.search(r"FvFile\(([0-9A-F-]+)\)", i["device_path"])] if m}
    facts["acpi_nvs_ranges"] = ["0x%X-0x%X" % (int(a, 16), int(b, 16))
                                for a, b in re.findall(r"\nACPI_NVS\s+([0-9A-F]{16})-([0-9A-F]{16})", text)]
    mine = [i for i in images if i["name"] == DRIVER_NAME]
    if mine:
        facts["driver_image"] = mine[0]
        facts["driver_from_file"] = "FvFile(%s)" % file_guid in mine[0]["device_path"]
        order = [i["name"] for i in images]
        facts["loaded_before"] = [n for n in LATER_IMAGES if n in order and order.index(n) > order.index(DRIVER_NAME)]
    return facts


def companion_just_before_driver(order):
    """The companion's BEFORE dependency: the DXE core starts it right before the driver's file."""
    return DRIVER_NAME in order and order.index(COMPANION_NAME) == order.index(DRIVER_NAME) - 1


def check(facts, listing_ok):
    problems = []
    if not listing_ok:
        problems.append("fwpack ls does not list the driver's file with valid checksums in the DXE volume")
    if "driver_image" not in facts:
        problems.append("no loaded image named %s: the DXE core did not dispatch the driver, or unloaded it"
                        % DRIVER_NAME)
    elif not facts["driver_from_file"]:
        problems.append("the image named %s was not loaded from the inserted firmware file" % DRIVER_NAME)
    if "hook_interface_handle" not in facts:
        problems.append("HookInterface is on no handle: the entry point did not succeed")
    gnvs = facts.get("gnvs_ptr")
    if not gnvs or gnvs["size"] != 8 or int(gnvs["value"], 16) == 0 or int(gnvs["value"], 16) % 4096:
        problems.append("\"GNVS_PTR\" is not stored as the address of a page: %s" % gnvs)
    elif not any(int(r.split("-")[0], 16) <= int(gnvs["value"], 16) <= int(r.split("-")[1], 16)
                 for r in facts.get("acpi_nvs_ranges", [])):
        problems.append("the page \"GNVS_PTR\" names (%s) is not ACPI NVS memory in the firmware's memory map"
                        % gnvs["value"])
    order = facts.get("loaded_images", [])
    if COMPANION_NAME in order and not companion_just_before_driver(order):
        problems.append("the companion was not started immediately before the driver: %s" % order)
    missing = [n for n in LATER_IMAGES if n not in facts.get("loaded_before", [])]
    if "driver_image" in facts and missing:
        problems.append("the driver was not loaded before %s" % ", ".join(missing))
    return problems


def selftest_faults(guids):
    """Deliberate faults of the self-test: (what, text to find in the report, its replacement)."""
    return [
    ("driver not dispatched", "Name..........: %s" % DRIVER_NAME, "Name..........: SomeOtherDxe"),
    ("HookInterface not installed (entry failed)", "Handle dump by protocol '%s'" % guids[HOOK_INTERFACE],
     "Handle dump by protocol 'NotInstalled'"),
    ("GNVS_PTR not stored", ":GNVS_PTR' DataSize", ":OTHER_PTR' DataSize"),
    ("GNVS_PTR not a page address", "  00000000: 00 ", "  00000000: 08 "),
    ("GNVS_PTR page not ACPI NVS", "\nACPI_NVS ", "\nBS_Data  "),
    ("loaded from another file", "/FvFile(", "/FvFile(0"),
    ("loaded after the PCI bus driver", "Name..........: PciBusDxe", "Name..........: PciBusDxeX"),
    ]


def notification_in(report, guid, key, step):
    event = event_with(report, **{key: guid})
    for n in report["notifications"]:
        if notified_event(n) == event["index"]:
            n["during_step"] = step


# Deliberate faults of the companion's report (or of the console around it): (what, mutation
# returning a changed console or None).
COMPANION_FAULTS = [
    ("the entry failed", lambda r, c: r["verdict"].update(entry="0x8000000000000009", unloaded=True)),
    ("the PCI-enumeration notification at another point",
     lambda r, c: notification_in(r, PCI_ENUMERATION_COMPLETE_GUID, "protocol", "milestone-a")),
    ("the ready-to-boot notification never ran",
     lambda r, c: event_with(r, group=READY_TO_BOOT_GUID).update(runs=0)),
    ("the legacy-boot group signalled", lambda r, c: event_with(r, group=LEGACY_BOOT_GUID).update(runs=1)),
    ("a milestone never made", lambda r, c: r["script"].remove("milestone-b")),
    ("ready-to-boot only after the shell started", lambda r, c: c.replace(COMPANION_READY_TO_BOOT, "ready later")),
    ("PCI enumeration announced on a handle the PCI bus driver does not hold",
     lambda r, c: PCI_ANNOUNCEMENT.sub("board companion: PCI enumeration complete, on a handle held open by", c)),
    ("GNVS_PTR not found on reading back", lambda r, c: [v.update(status="0x800000000000000E")
                                                         for v in r["variables"] if v["name"] == "GNVS_PTR"] and None),
    ("no configuration-table entry", lambda r, c: r["configuration_table"].clear()),
]


def selftest(work):
    with open(os.path.join(work, "console.log"), "rb") as f:
        report = report_section(clean_console(f.read().decode("utf-8", "replace")))
    with open(os.path.join(work, "dispatch.json")) as f:
        facts = json.load(f)
    file_guid, guids = facts["file_guid"], facts["guids"]
    faults = selftest_faults(guids)
    failures = []
    if check(parse_report(report, file_guid, guids), True):
        failures.append("the run as it was does not pass: %s" % check(parse_report(report, file_guid, guids), True))
    for what, find, replace in faults:
        if find not in report:
            failures.append("%s: the report has no '%s' to alter" % (what, find.strip()))
        elif not check(parse_report(report.replace(find, replace), file_guid, guids), True):
            failures.append("%s: not reported" % what)
    if not check(parse_report(report, file_guid, guids), False):
        failures.append("a listing without the driver's file: not reported")
    companion_report = os.path.join(work, "harness.json")
    count = len(faults) + 1
    if os.path.exists(companion_report):
        with open(companion_report) as f:
            original = json.load(f)
        console = clean_console(open(os.path.join(work, "console.log"), "rb").read().decode("utf-8", "replace"))
        files = parse_report(report, file_guid, guids).get("image_files")
        if check_companion(companion_facts(original, console, files)):
            failures.append("the companion's report as it was does not pass: %s"
                            % check_companion(companion_facts(original, console, files)))
        for what, mutate in COMPANION_FAULTS:
            mutated = json.loads(json.dumps(original))
            text = mutate(mutated, console)
            if not check_companion(companion_facts(mutated, text if text is not None else console, files)):
                failures.append("%s: not reported" % what)
        count += len(COMPANION_FAULTS)
    count += 1
    if companion_just_before_driver(["PcdDxe", DRIVER_NAME, COMPANION_NAME, "PciBusDxe"]) or \
            companion_just_before_driver([COMPANION_NAME, "PcdDxe", DRIVER_NAME]):
        failures.append("a companion started after the driver, or not right before it: not reported")
    for f in failures:
        print("selftest: %s" % f, file=sys.stderr)
    print("selftest: %d deliberate faults, %d missed" % (count, len(failures)))
    return 1 if failures else 0


def companion_board(board_path, boardsim, work, file_guid):
    """The board's files for the companion as -fw_cfg arguments (plan.bin as run_harness.py lays it
    out on its volume, and the driver's file name), and the effective board."""
    board = run_harness.effective_board(board_path, boardsim)
    folder = os.path.join(work, "board")
    os.makedirs(folder, exist_ok=True)
    run_harness.write_plan(board_path, boardsim, os.path.join(folder, "plan.bin"))
    with open(os.path.join(folder, "driver-file"), "wb") as f:
        f.write(uuid.UUID(file_guid).bytes_le)
    arguments = []
    for name in ("plan.bin", "driver-file"):
        arguments += ["-fw_cfg", "name=opt/board/%s,file=%s" % (name, os.path.join(folder, name))]
    return board, arguments


def is_success(status):
    """A status as the harness's report spells it (hex, or by name)."""
    return status == "EFI_SUCCESS" or (isinstance(status, str) and status.lower().startswith("0x")
                                       and int(status, 16) == 0)


def event_with(report, protocol=None, group=None):
    """The driver's event armed on the installation of protocol, or in group (a pair of spellings)."""
    for e in report.get("events", []):
        if (protocol and any(g in protocol or g.upper() in protocol for g in e.get("protocol_notify", []))) or \
                (group and e.get("group") is not None and (e["group"] in group or e["group"].upper() in group)):
            return e
    return None


def notified_event(notification):
    return notification.get("event", notification.get("event_index"))


PCI_ANNOUNCEMENT = re.compile(r"board companion: PCI enumeration complete, on a handle held open by([^\n]*)")


def companion_facts(report, console, image_files=None):
    """What the companion's report shows of the driver in the real boot: the entry, the points at
    which its notifications ran, the variables as the firmware stores them, its configuration-table
    entries."""
    verdict = report.get("verdict", {})
    facts = {"entry": {"ran": verdict.get("entry") not in (None, "not run"), "status": verdict.get("entry"),
                       "unloaded": verdict.get("unloaded")},
             "script": report.get("script", []), "notifications": {}}
    for what, event in (("pci_enumeration_complete", event_with(report, protocol=PCI_ENUMERATION_COMPLETE_GUID)),
                        ("ready_to_boot", event_with(report, group=READY_TO_BOOT_GUID)),
                        ("legacy_boot", event_with(report, group=LEGACY_BOOT_GUID))):
        if event is None:
            facts["notifications"][what] = None
            continue
        steps = [n["during_step"] for n in report.get("notifications", []) if notified_event(n) == event["index"]]
        facts["notifications"][what] = {"event": event["index"], "runs": event["runs"], "during_steps": steps}
    facts["variables"] = [{k: v[k] for k in ("name", "guid", "status", "attributes", "size", "data") if k in v}
                          for v in report.get("variables", [])]
    facts["configuration_table"] = [{k: e.get(k) for k in ("guid", "table_first_16_bytes", "table_memory_map_type")}
                                    for e in report.get("configuration_table", [])]
    # The images holding the handle of the announcement open, by their firmware files' names.
    m = PCI_ANNOUNCEMENT.search(console)
    facts["pci_enumeration_announced_by"] = [(image_files or {}).get(g, g) for g in
                                             re.findall(r"FvFile\(([0-9A-F-]+)\)", m.group(1))] if m else []
    ready = console.find(COMPANION_READY_TO_BOOT)
    shell = console.find("\n" + BEGIN)
    facts["ready_to_boot_before_shell"] = 0 <= ready < shell
    return facts


def check_companion(facts):
    problems = []
    e = facts["entry"]
    if not e["ran"] or not is_success(e["status"]) or e["unloaded"]:
        problems.append("the driver's entry as the companion saw it: %s" % e)
    n = facts["notifications"]
    for what, step in (("pci_enumeration_complete", "pci-enumeration-complete"), ("ready_to_boot", "ready-to-boot")):
        if not n.get(what) or n[what]["runs"] < 1 or any(s != step for s in n[what]["during_steps"]):
            problems.append("the driver's %s notification did not run (only) at the firmware's %s: %s"
                            % (what, step, n.get(what)))
    if not n.get("legacy_boot") or n["legacy_boot"]["runs"] != 0 or "legacy-boot" in facts["script"]:
        problems.append("the legacy-boot group was signalled, or the driver never joined it: %s" % n.get("legacy_boot"))
    for step in ("entry", "pci-enumeration-complete", "milestone-a", "controllers-ready", "device-records", "milestone-b",
                 "milestone-c", "ready-to-boot"):
        if step not in facts["script"]:
            problems.append("the boot never reached the point \"%s\" (script %s)" % (step, facts["script"]))
    if PCI_BUS_DRIVER not in facts["pci_enumeration_announced_by"]:
        problems.append("PCI enumeration complete was not installed on a handle %s works on: %s"
                        % (PCI_BUS_DRIVER, facts["pci_enumeration_announced_by"]))
    if not facts["ready_to_boot_before_shell"]:
        problems.append("ready-to-boot was not signalled before the shell ran startup.nsh")
    if not any(v["name"] == "GNVS_PTR" and is_success(v["status"]) for v in facts["variables"]):
        problems.append("the companion's read-back finds no \"GNVS_PTR\"")
    if not facts["configuration_table"]:
        problems.append("the driver's configuration-table entry is missing")
    return problems


def check_failed_entry(facts, companion):
    """A board whose entry fails (an injected fault): the DXE core unloads the driver, none of its
    notifications runs (it closed its events), and the boot goes on to the shell."""
    problems = []
    if not facts["listing_ok"]:
        problems.append("fwpack ls does not list the driver's file with valid checksums in the DXE volume")
    if "driver_image" in facts or "hook_interface_handle" in facts:
        problems.append("the driver whose entry fails is still loaded, or HookInterface is on a handle")
    e = companion["entry"]
    if not e["ran"] or is_success(e["status"]) or not e["unloaded"]:
        problems.append("the driver's entry as the companion saw it: %s" % e)
    ran = {k: v["runs"] for k, v in companion["notifications"].items() if v and v["runs"]}
    if ran:
        problems.append("notifications of the unloaded driver ran: %s" % ran)
    for step in ("entry", "pci-enumeration-complete", "milestone-a", "controllers-ready", "device-records", "milestone-b",
                 "milestone-c", "ready-to-boot"):
        if step not in companion["script"]:
            problems.append("the boot never reached the point \"%s\" (script %s)" % (step, companion["script"]))
    if PCI_BUS_DRIVER not in companion["pci_enumeration_announced_by"]:
        problems.append("PCI enumeration complete was not installed on a handle %s works on" % PCI_BUS_DRIVER)
    return problems


IMAGE_NAME = "OVMF_CODE_4M-dispatched.fd"
IMAGE_FACTS = "image.json"


def build_image(fwpack, driver, folder, compress="none", extra_ffs=(), companion=None):
    """Packs the driver (and the companion, ordered BEFORE it) and inserts them into a copy of
    OVMF's code image: folder/OVMF_CODE_4M-dispatched.fd, with insert.txt, listing.txt and
    image.json (the driver's file name, whether the listing shows the file whole in the DXE volume,
    the compressed section's sizes). The image depends only on the two drivers, so a build makes it
    once and every dispatched boot of that build starts from it. Returns image.json's content."""
    for path in (OVMF_CODE, driver, fwpack) + ((companion,) if companion else ()):
        if not os.path.exists(path):
            raise RunError("%s not found" % path)
    os.makedirs(folder, exist_ok=True)
    for name in (DRIVER_NAME + ".ffs", COMPANION_NAME + ".ffs", IMAGE_NAME, IMAGE_FACTS):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))  # fwpack writes no file over another
    ffs = os.path.join(folder, DRIVER_NAME + ".ffs")
    made = run_tool([fwpack, "ffs", driver, ffs, "--compress", compress])
    file_guid = re.search(r"DRIVER \{([0-9A-F-]+)\}", made).group(1)
    files = [ffs] + list(extra_ffs)
    if companion:
        companion_ffs = os.path.join(folder, COMPANION_NAME + ".ffs")
        made += run_tool([fwpack, "ffs", companion, companion_ffs, "--depex", "BEFORE " + file_guid])
        files.append(companion_ffs)
    image = os.path.join(folder, IMAGE_NAME)
    inserted = run_tool([fwpack, "insert", OVMF_CODE] + files + [image])
    listing = run_tool([fwpack, "ls", image])
    for name, text in (("insert.txt", made + inserted), ("listing.txt", listing)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    listing_ok = bool(re.search(r"file \{%s\} DRIVER \(0x7\) .*\"%s\", header checksum valid, data checksum valid"
                                % (file_guid, DRIVER_NAME), listing_in_dxe_volume(listing)))
    sizes = re.search(r"(\d+) -> (\d+) bytes for (\d+)", inserted)
    facts = {"file_guid": file_guid, "listing_ok": listing_ok, "companion": bool(companion),
             "compressed_section_bytes": {"before": int(sizes.group(1)), "after": int(sizes.group(2))}
             if sizes else None}
    with open(os.path.join(folder, IMAGE_FACTS), "w") as f:
        json.dump(facts, f, indent=2)
        f.write("\n")
    return dict(facts, image=image)


def load_image(folder):
    """An image build_image made earlier (the build's), as build_image returns it."""
    try:
        with open(os.path.join(folder, IMAGE_FACTS)) as f:
            facts = json.load(f)
    except (OSError, ValueError) as e:
        raise RunError("no dispatched image in %s (%s): build the e2e_dispatched_image target" % (folder, e))
    return dict(facts, image=os.path.join(folder, IMAGE_NAME))


# The shell's countdown before startup.nsh: "Press ESC in 5 seconds to skip startup.nsh or any
# other key to continue." (words between terminal escapes). Any key but ESC ends it at once.
COUNTDOWN = re.compile(rb" seconds to skip \S*startup\.nsh")


def boot_machine(command, work, timeout):
    """Runs QEMU to its shutdown; returns its console output and whether a key ended the shell's
    countdown. When the shell starts counting
    down to startup.nsh, a carriage return on the console ends the wait (a missed key only costs
    the 5 s). Raises RunError when QEMU has not shut down within timeout seconds."""
    with open(os.path.join(work, "qemu-stderr.log"), "wb") as errors:
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors)
    chunks = []
    pressed = []

    def read_console():
        tail = b""
        while True:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            chunks.append(chunk)
            tail = (tail + chunk)[-256:]
            if not pressed and COUNTDOWN.search(tail):
                pressed.append(True)
                try:
                    proc.stdin.write(b"\r")
                    proc.stdin.flush()
                except OSError:
                    pass

    reader = threading.Thread(target=read_console, daemon=True)
    reader.start()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        reader.join()
        with open(os.path.join(work, "console.log"), "wb") as f:
            f.write(b"".join(chunks))
        raise RunError("QEMU did not shut down within %g s (see console.log)" % timeout)
    reader.join()
    proc.stdin.close()
    return b"".join(chunks), bool(pressed)


def run(fwpack, driver, work, compress="none", extra_ffs=(), timeout=90, console_to_stdout=False,
        companion=None, board_path=None, boardsim=None, entry_fails=False, image_dir=None):
    """Packs, inserts and boots (or boots the image build_image left in image_dir); returns (facts,
    the companion's report or None). Raises RunError. With entry_fails (a board that makes the
    entry fail; needs the companion) the checks are check_failed_entry's."""
    for tool in ("qemu-system-x86_64",):
        if shutil.which(tool) is None:
            raise RunError("%s not found (Debian package qemu-system-x86)" % tool)
    for path in (OVMF_VARS,):
        if not os.path.exists(path):
            raise RunError("%s not found" % path)
    guids = guid_texts(boardsim)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "volume"))
    if image_dir is None:
        made = build_image(fwpack, driver, work, compress, extra_ffs, companion)
    else:
        made = load_image(image_dir)
        if made.get("companion") != bool(companion):
            raise RunError("the image in %s was made %s the companion" % (image_dir, "without" if companion else "with"))
    file_guid, image, listing_ok = made["file_guid"], made["image"], made["listing_ok"]
    machine = []
    if companion:
        board, machine = companion_board(board_path, boardsim, work, file_guid)
        machine += run_harness.devices(board) + run_harness.machine_observers(work)
    with open(os.path.join(work, "volume", "startup.nsh"), "w") as f:
        f.write(startup_script(guids))
    vars_copy = os.path.join(work, "OVMF_VARS_4M.fd")
    shutil.copyfile(OVMF_VARS, vars_copy)
    command = ["qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "256", "-nographic", "-no-reboot",
               "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + image,
               "-drive", "if=pflash,format=raw,unit=1,file=" + vars_copy,
               "-drive", "format=raw,file=fat:rw:" + os.path.join(work, "volume"), "-net", "none"] + machine
    with open(os.path.join(work, "qemu-command.txt"), "w") as f:
        f.write(" ".join(command) + "\n")
    start = time.monotonic()
    raw, countdown_ended = boot_machine(command, work, timeout)
    seconds = time.monotonic() - start
    with open(os.path.join(work, "console.log"), "wb") as f:
        f.write(raw)
    console = clean_console(raw.decode("utf-8", "replace"))
    if console_to_stdout:
        sys.stdout.write(console)
    facts = parse_report(report_section(console), file_guid, guids)
    facts.update({
        "file_guid": file_guid,
        "guids": {name: guids[name] for name in (SHARED_NVS_VARIABLE, HOOK_INTERFACE)},
        "image": image,
        "boot_seconds": round(seconds, 1),
        "countdown_ended_by_key": countdown_ended,
        "flash_bytes": os.path.getsize(image),
        "compressed_section_bytes": made["compressed_section_bytes"],
        "listing_ok": listing_ok,
    })
    problems = check(facts, listing_ok) if not entry_fails else []
    facts["entry_status"] = "EFI_SUCCESS" if not problems and not entry_fails else "not shown"
    report = None
    if companion:
        report = run_harness.extract_report(raw.decode("latin-1"))
        run_harness.add_machine_observations(report, work)
        with open(os.path.join(work, "harness.json"), "w") as f:
            json.dump(report, f, indent=2, sort_keys=True)
        facts["companion"] = companion_facts(report, console, facts.get("image_files"))
        problems += check_companion(facts["companion"]) if not entry_fails else \
            check_failed_entry(facts, facts["companion"])
    with open(os.path.join(work, "dispatch.json"), "w") as f:
        json.dump(facts, f, indent=2)
        f.write("\n")
    if problems:
        raise RunError("; ".join(problems))
    return facts, report


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--fwpack")
    p.add_argument("--driver")
    p.add_argument("--work", required=True)
    p.add_argument("--selftest", action="store_true")
    p.add_argument("--ffs", action="append", default=[], help="a further firmware file to insert")
    p.add_argument("--compress", default="none", choices=("none", "lzma"))
    p.add_argument("--companion", help="the companion driver's image (needs --board and --boardsim)")
    p.add_argument("--board")
    p.add_argument("--boardsim", help="boardsim, for the GUIDs' registry form (and the board's plan)")
    p.add_argument("--entry-fails", action="store_true", help="the board makes the driver's entry fail")
    p.add_argument("--timeout", type=float, default=90)
    p.add_argument("--console", action="store_true")
    p.add_argument("--image", help="boot the image --build-image left in this folder instead of making one")
    p.add_argument("--build-image", action="store_true", help="only pack and insert, into the --work folder")
    a = p.parse_args()
    if a.selftest:
        return selftest(os.path.abspath(a.work))
    if a.build_image:
        if not a.fwpack or not a.driver:
            p.error("--build-image needs --fwpack and --driver")
        try:
            made = build_image(a.fwpack, a.driver, os.path.abspath(a.work), a.compress, a.ffs, a.companion)
        except RunError as e:
            print("run_dispatched: %s" % e, file=sys.stderr)
            return 1
        print("dispatched image: %s with %s as FvFile(%s)" % (made["image"], DRIVER_NAME, made["file_guid"]))
        return 0 if made["listing_ok"] else 1
    if a.image is None and (not a.fwpack or not a.driver):
        p.error("--fwpack and --driver are required for a run without --image")
    if not a.boardsim:
        p.error("a run needs --boardsim (the GUIDs the shell is given come from `boardsim guids`)")
    if a.companion and not a.board:
        p.error("--companion needs --board")
    if a.entry_fails and not a.companion:
        p.error("--entry-fails needs --companion")
    try:
        facts, _ = run(a.fwpack, a.driver, os.path.abspath(a.work), a.compress, a.ffs, a.timeout, a.console,
                       a.companion, a.board, a.boardsim, a.entry_fails,
                       os.path.abspath(a.image) if a.image else None)
    except RunError as e:
        print("run_dispatched: %s" % e, file=sys.stderr)
        return 1
    if a.entry_fails:
        print("dispatched: %s from FvFile(%s), its entry failed and the DXE core unloaded it, boot %.1f s"
              % (DRIVER_NAME, facts["file_guid"], facts["boot_seconds"]))
    else:
        print("dispatched: %s from FvFile(%s), HookInterface on handle %s, GNVS_PTR = %s, boot %.1f s"
              % (DRIVER_NAME, facts["file_guid"], facts["hook_interface_handle"], facts["gnvs_ptr"]["value"],
                 facts["boot_seconds"]))
    if "companion" in facts:
        print("dispatched: the companion saw the points %s" % " ".join(facts["companion"]["script"]))
    return 0


def listing_in_dxe_volume(listing):
    """The lines of the listing's volume that holds the DXE core (its own files, one level in)."""
    lines = listing.splitlines()
    for i, line in enumerate(lines):
        if line.lstrip().startswith("volume at "):
            indent = len(line) - len(line.lstrip())
            body = []
            for inner in lines[i + 1:]:
                if len(inner) - len(inner.lstrip()) <= indent:
                    break
                if len(inner) - len(inner.lstrip()) == indent + 2:
                    body.append(inner)
            if any(" DXE_CORE (0x5) " in b for b in body):
                return "\n".join(body)
    return ""


if __name__ == "__main__":
    sys.exit(main())
