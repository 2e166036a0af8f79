#!/usr/bin/env python3
"""Boots the harness and the driver image in QEMU with Debian's OVMF and collects the report.

Lays out the boot volume (EFI/BOOT/BOOTX64.EFI, the driver image, plan.bin: the board's plan as
`boardsim plan` writes it), starts qemu-system-x86_64 on q35 with OVMF's code read-only and a private copy of its
variable store, watches the board-controller mailbox ports 0x910 and 0x911 with isa-debugcon, and
stops the machine after a hard time-out. Python 3 standard library only.

    run_harness.py --board BOARD.json --harness BoardE2eHarness.efi --driver BoardPlatformDxe.efi \
                   --boardsim build/host/bin/boardsim --work DIR [--timeout 50] [--console]
writes DIR/harness.json (the report, with the mailbox bytes and the traced configuration writes added),
DIR/console.log (everything the firmware printed on COM1), DIR/port-0x910.log and DIR/port-0x911.log
(raw bytes written to the mailbox ports) and DIR/qemu-trace.log (QEMU's PCI configuration writes).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
REPORT_BEGIN = "=====BOARD-E2E-REPORT-BEGIN====="
REPORT_END = "=====BOARD-E2E-REPORT-END====="

class RunError(Exception):
    pass


def number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


def reference_board(boardsim):
    return json.loads(subprocess.run([boardsim, "board"], check=True, capture_output=True, text=True).stdout)


def effective_board(board_path, boardsim):
    """The board as boardsim reads it, every default filled in. A board with a section this boardsim
    does not know yet (a feature not merged) is taken as the reference board with each of the file's
    top-level keys in place of its own, so that the section still reaches the harness."""
    result = subprocess.run([boardsim, "board", board_path], capture_output=True, text=True)
    if result.returncode == 0:
        return json.loads(result.stdout)
    reference = reference_board(boardsim)
    with open(board_path) as f:
        board = json.load(f)
    for key, value in board.items():
        reference[key] = value
    return reference


def location(text):
    """A location as boardsim writes the board back: lspci's [segment:]bus:device.function, in hex."""
    head, function = text.rsplit(".", 1)
    fields = head.split(":")
    return int(fields[-2], 16), int(fields[-1], 16), int(function, 16)


def write_plan(board_path, boardsim, plan_path):
    """The board's plan as boardsim makes it from the board file: the one reading of the board."""
    result = subprocess.run([boardsim, "plan", board_path, plan_path], capture_output=True, text=True)
    if result.returncode != 0:
        raise RunError("boardsim cannot make the board's plan: %s" % result.stderr.strip())


def lay_out_volume(volume, harness, driver, board_path, boardsim):
    if os.path.exists(volume):
        shutil.rmtree(volume)
    os.makedirs(os.path.join(volume, "EFI", "BOOT"))
    shutil.copyfile(harness, os.path.join(volume, "EFI", "BOOT", "BOOTX64.EFI"))
    shutil.copyfile(driver, os.path.join(volume, "BoardPlatformDxe.efi"))
    write_plan(board_path, boardsim, os.path.join(volume, "plan.bin"))


def qemu_command(work, volume, board):
    vars_copy = os.path.join(work, "OVMF_VARS_4M.fd")
    shutil.copyfile(OVMF_VARS, vars_copy)
    return [
        "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "256", "-nographic", "-no-reboot",
        "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + OVMF_CODE,
        "-drive", "if=pflash,format=raw,unit=1,file=" + vars_copy,
        "-drive", "format=raw,file=fat:rw:" + volume,
        "-net", "none",
    ] + devices(board) + machine_observers(work)


# QEMU devices for the board's PCI functions behind root ports, by class code (base class,
# sub-class): each one's class is what the board file describes.
DEVICE_BY_CLASS = {
    (0x01, 0x08): ["nvme,serial=e2e{n},drive=blk{n}"],
    (0x01, 0x80): ["virtio-blk-pci,class=0x0180,drive=blk{n}"],
    (0x01, 0x00): ["lsi53c895a"],
    (0x01, 0x04): ["megasas"],
    (0x01, 0x07): ["mptsas1068"],
    (0x03, 0x00): ["VGA"],
    (0x02, 0x00): ["e1000e,romfile="],
}


def devices(board):
    """The machine's devices beyond q35's own, as the board asks for them: the onboard LAN
    controller at 0:19.0, root ports at 0:1C.x and a device behind each."""
    out = []
    if board.get("onboard_lan", {}).get("present"):
        # The onboard LAN controller at 0:19.0; without romfile= its option ROM can stall the boot.
        # Its bytes at BAR0 + 0x40 (52 52 52 52 34 34) follow the MAC, pinned here so that boards
        # can place stored "Setup" bytes against them.
        out += ["-device", "e1000e,addr=19.0,romfile=,mac=52:54:00:12:34:56"]
    functions = board.get("pci", [])
    # Root ports and what sits behind them matter to the driver only through the slot table and
    # the device records; a board without either gets none of them.
    d = board.get("devices", {})
    wanted = {location(r["location"])[0] for r in d.get("device_records", {}).get("records", [])}
    if d.get("slot_table", {}).get("present", True) and d.get("slot_table", {}).get("records", [None]):
        wanted |= {location(f["location"])[0] for f in functions}
    functions = [f for f in functions if location(f["location"])[0] in wanted or
                 number(f.get("config", {}).get("0x19", -1)) in wanted]
    ports = {}
    for f in functions:
        bus, dev, fn = location(f["location"])
        if bus == 0 and dev == 0x1C and number(f["class_code"]) >> 8 == 0x0604:
            secondary = number(f.get("config", {}).get("0x19", 0))
            ports[secondary] = "rp%d" % fn
            out += ["-device", "pcie-root-port,id=rp%d,bus=pcie.0,addr=1c.%d,chassis=%d%s" %
                    (fn, fn, fn + 1, ",multifunction=on" if fn == 0 else "")]
    for n, f in enumerate(functions):
        bus, dev, fn = location(f["location"])
        if bus == 0 or bus not in ports or (dev, fn) != (0, 0):
            continue
        code = number(f["class_code"])
        template = DEVICE_BY_CLASS.get((code >> 16, (code >> 8) & 0xFF))
        if template is None:
            raise RunError("no QEMU device for class %06X at %s" % (code, f["location"]))
        device = template[0].format(n=n)
        if "drive=" in device:
            out += ["-blockdev", "driver=null-co,node-name=blk%d,read-zeroes=on" % n]
        out += ["-device", "%s,bus=%s" % (device, ports[bus])]
    return out


TRACE_WRITE = re.compile(r"pci_cfg_write \S+ 00:19\.0 @0x([0-9a-f]+) <- 0x([0-9a-f]+)")
LAN_TRACE_MARKER = 0xE2  # the harness's mark in the trace (qemu/firmware/board.cpp)


TRACE_PAM0 = re.compile(r"pci_cfg_write \S+ 00:00\.0 @0x90 <- 0x([0-9a-f]+)")


def pam0_writes(trace_path, skip):
    """The writes of PAM0 as the chipset saw them, without the harness's own first ones (OVMF writes
    PAM0 only through these services on this machine)."""
    if not os.path.exists(trace_path):
        return None
    with open(trace_path) as f:
        values = [int(m.group(1), 16) for m in map(TRACE_PAM0.search, f) if m]
    return values[skip:]


def lan_command_writes(trace_path):
    """The command-register writes of 0:19.0 after the harness's marker: the driver's, in order."""
    writes, marked = [], False
    if not os.path.exists(trace_path):
        return None
    with open(trace_path) as f:
        for line in f:
            m = TRACE_WRITE.search(line)
            if not m:
                continue
            offset, value = int(m.group(1), 16), int(m.group(2), 16)
            if offset == 0x3C and value == LAN_TRACE_MARKER:
                marked, writes = True, []
            elif marked and offset == 0x4:
                writes.append(value)
    return writes if marked else None


def extract_report(console):
    begin = console.rfind(REPORT_BEGIN)
    end = console.find(REPORT_END, begin + 1)
    if begin < 0 or end < 0:
        raise RunError("no complete report between the markers on the console")
    text = console[begin + len(REPORT_BEGIN):end]
    try:
        return json.loads(text)
    except json.JSONDecodeError as e:
        raise RunError("the report is not valid JSON: %s" % e)


def run(board_path, harness, driver, boardsim, work, timeout, console_to_stdout=False):
    """Boots the harness once; returns (report, seconds). Raises RunError on a hang or a missing report."""
    for tool in ("qemu-system-x86_64",):
        if shutil.which(tool) is None:
            raise RunError("%s not found (Debian package qemu-system-x86)" % tool)
    for path in (OVMF_CODE, OVMF_VARS, harness, driver):
        if not os.path.exists(path):
            raise RunError("%s is missing (build both presets first; OVMF comes from the ovmf package)" % path)
    os.makedirs(work, exist_ok=True)
    volume = os.path.join(work, "volume")
    board = effective_board(board_path, boardsim)
    lay_out_volume(volume, harness, driver, board_path, boardsim)
    command = qemu_command(work, volume, board)
    with open(os.path.join(work, "qemu-command.txt"), "w") as f:
        f.write(" ".join(command) + "\n")
    started = time.monotonic()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        output, _ = proc.communicate(timeout=timeout)
        hung = False
    except subprocess.TimeoutExpired:
        proc.kill()
        output, _ = proc.communicate()
        hung = True
    seconds = time.monotonic() - started
    console = output.decode("latin-1")
    with open(os.path.join(work, "console.log"), "w") as f:
        f.write(console)
    if console_to_stdout:
        sys.stdout.write(console)
    if hung:
        raise RunError("QEMU did not shut down within %d s (console: %s)" % (timeout, os.path.join(work, "console.log")))
    report = extract_report(console)
    add_machine_observations(report, work)
    # The board's name, which the harness inside the machine does not know (the timeline's title).
    report["board"] = board.get("name", "")
    with open(os.path.join(work, "harness.json"), "w") as f:
        json.dump(report, f, indent=2, sort_keys=True)
    return report, seconds


def machine_observers(work):
    """QEMU arguments of what the machine itself records: the PCI configuration writes, and every
    byte written to the board-controller mailbox ports (readback=0: each status read answers idle)."""
    return [
        # QEMU's own record of every PCI configuration write: the driver's writes of the onboard
        # LAN controller's command register, as the hardware saw them.
        "-d", "trace:pci_cfg_write", "-D", os.path.join(work, "qemu-trace.log"),
        "-chardev", "file,id=port910,path=" + os.path.join(work, "port-0x910.log"),
        "-device", "isa-debugcon,iobase=0x910,chardev=port910",
        "-chardev", "file,id=port911,path=" + os.path.join(work, "port-0x911.log"),
        "-device", "isa-debugcon,iobase=0x911,chardev=port911,readback=0",
    ]


def add_machine_observations(report, work):
    """Adds to the report's areas what the machine recorded (machine_observers), where the simulator
    reports the same facts."""
    # The board-controller mailbox as the two isa-debugcon devices saw it: every byte written to the
    # index port and to the data port, in order.
    mailbox = {}
    for key, port in (("index_port_bytes", "0x910"), ("data_port_bytes", "0x911")):
        path = os.path.join(work, "port-%s.log" % port)
        with open(path, "rb") as f:
            mailbox[key] = f.read().hex()
    areas, side = report.get("areas", {}), report.get("harness", {})
    if "devices" in areas:
        areas["devices"].setdefault("mailbox", mailbox)
    trace = os.path.join(work, "qemu-trace.log")
    pam0 = pam0_writes(trace, side["legacy"]["pam0_writes_by_harness"]) \
        if side.get("legacy", {}).get("installed") else None
    if "legacy" in areas and pam0 is not None:
        areas["legacy"].setdefault("pam0_writes", ["0x%X" % v for v in pam0])
    command = lan_command_writes(trace) if "onboard_lan" in areas else None
    if "onboard_lan" in areas and command is not None:
        areas["onboard_lan"].setdefault("command_writes", ["0x%X" % v for v in command])


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--board", required=True)
    p.add_argument("--harness", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--boardsim", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--timeout", type=int, default=50)
    p.add_argument("--console", action="store_true", help="copy the firmware's console to standard output")
    a = p.parse_args()
    try:
        report, seconds = run(a.board, a.harness, a.driver, a.boardsim, a.work, a.timeout, a.console)
    except RunError as e:
        print("run_harness: " + str(e), file=sys.stderr)
        return 1
    print("run_harness: report in %s (QEMU ran %.1f s)" % (os.path.join(a.work, "harness.json"), seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
