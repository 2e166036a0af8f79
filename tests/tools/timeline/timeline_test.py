#!/usr/bin/env python3
"""The boot timeline drawn from boot reports: every notification of the report has its bar in its
step's column, every injected fault and violation its mark, the text is real text, and the picture
needs nothing outside itself. Usage: timeline_test.py BOARDSIM SOURCE_DIR"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
BOARDSIM, SOURCE = sys.argv[1], sys.argv[2]
failures = []

# board (None: the reference board), what it shows
BOARDS = [
    (None, "the reference boot: nine steps, notifications at TPL_CALLBACK and TPL_NOTIFY"),
    ("tests/e2e/legacy_open_fails.json", "an injected fault and the violations it caused"),
    ("tests/e2e/repeated_signals.json", "repeated steps of one name: each run in its own step"),
    ("tests/e2e/failed_entry.json", "a failed entry: the driver unloaded, no notification at all"),
]


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args, ok=(0, 3)):
    result = subprocess.run([BOARDSIM] + args, capture_output=True, text=True)
    if result.returncode not in ok:
        raise SystemExit("boardsim %s exited %d: %s" % (" ".join(args), result.returncode, result.stderr))
    return result.stdout


def number(element, name):
    return int(element.get(name))


def step_columns(root):
    """{step index: (left, right, top, bottom)} of each step's column, in its row."""
    columns = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") == "step":
            rect = g.find(SVG + "rect")
            left, top = float(rect.get("x")), float(rect.get("y"))
            columns[number(g, "data-step-index")] = (left, left + float(rect.get("width")),
                                                     top, top + float(rect.get("height")))
    return columns


def position(element):
    if element.get("x") is not None:
        return float(element.get("x")), float(element.get("y"))
    x, y = element.get("d").split()[:2]
    return float(x[1:]), float(y)


def inside(columns, step, element):
    left, right, top, bottom = columns[step]
    x, y = position(element)
    return left <= x < right and top <= y < bottom


MAX_WIDTH = 1600  # the window width at which the picture's text is drawn at its own size


def check_picture(name, report, svg_text):
    root = ET.fromstring(svg_text)
    check(root.tag == SVG + "svg", "%s: not an SVG document" % name)
    check("<script" not in svg_text and "href" not in svg_text, "%s: refers outside itself or runs script" % name)
    columns = step_columns(root)
    steps = len(report["script"]) + (1 if any("step_index" not in v for v in report["violations"]) else 0)
    check(sorted(columns) == list(range(steps)), "%s: step columns %s" % (name, sorted(columns)))
    texts = [t.text or "" for t in root.iter(SVG + "text")]
    bars = {}
    for rect in root.iter(SVG + "rect"):
        if rect.get("class") == "notification" and rect.get("data-notification") is not None:
            bars.setdefault(number(rect, "data-notification"), []).append(rect)
    lane_of_tpl = {}
    for i, n in enumerate(report["notifications"]):
        found = bars.get(i, [])
        check(len(found) == 1, "%s: notification %d (%s) has %d bars" % (name, i, n.get("function"), len(found)))
        if len(found) != 1:
            continue
        bar = found[0]
        check(number(bar, "data-event") == n["event"] and number(bar, "data-tpl") == n["tpl"],
              "%s: notification %d's bar names event %s at TPL %s" %
              (name, i, bar.get("data-event"), bar.get("data-tpl")))
        step = n.get("step_index", report["script"].index(n["during_step"]))
        check(number(bar, "data-step-index") == step and inside(columns, step, bar),
              "%s: notification %d's bar is not in the column of step %d" % (name, i, step))
        # A lane's place within its row: the same for every row.
        lane_of_tpl.setdefault(n["tpl"], set()).add(float(bar.get("y")) - columns[step][2])
        check(n.get("function", "") in texts, "%s: no text names %s" % (name, n.get("function")))
    check(len(bars) == len(report["notifications"]), "%s: %d bars for %d notifications" %
          (name, len(bars), len(report["notifications"])))
    check(all(len(ys) == 1 for ys in lane_of_tpl.values()), "%s: one TPL's bars on several lanes" % name)
    check(len(set().union(*lane_of_tpl.values())) == len(lane_of_tpl) if lane_of_tpl else True,
          "%s: two TPLs share a lane" % name)
    paths = list(root.iter(SVG + "path"))
    marked = sorted(number(p, "data-call") for p in paths if p.get("class") == "fault" and p.get("data-call"))
    injected = [i for i, c in enumerate(report["calls"]) if c.get("injected")]
    check(marked == injected, "%s: fault marks on calls %s, injected calls %s" % (name, marked, injected))
    for i in injected:
        check(any(report["calls"][i]["name"] in t and "injected" in t for t in texts),
              "%s: no text names the injected %s" % (name, report["calls"][i]["name"]))
    ticks = [e for e in root.iter() if e.get("data-call") is not None]
    check(len(ticks) == len(report["calls"]),
          "%s: %d call ticks for %d calls" % (name, len(ticks), len(report["calls"])))
    marks = {number(p, "data-violation"): p for p in paths if p.get("data-violation") is not None}
    check(sorted(marks) == list(range(len(report["violations"]))),
          "%s: violation marks %s for %d violations" % (name, sorted(marks), len(report["violations"])))
    for i, v in enumerate(report["violations"]):
        if i in marks and "step_index" in v:
            check(inside(columns, v["step_index"], marks[i]), "%s: violation %d outside its step" % (name, i))
        if i in marks:
            wanted = "violation-from-fault" if v["caused_by_injected_fault"] else "violation"
            check(marks[i].get("class") == wanted, "%s: violation %d drawn as %s" % (name, i, marks[i].get("class")))
    check(any(t.startswith("entry " + report["verdict"]["entry"]) for t in texts), "%s: no verdict line" % name)

    # Drawn at its window's width: a viewBox, a width of 100 % with the height following from it,
    # and rows of steps no wider than MAX_WIDTH (unless a step alone is wider).
    view = [float(v) for v in root.get("viewBox").split()]
    check(root.get("width") == "100%" and root.get("height") is None and
          "aspect-ratio:%d/%d" % (view[2], view[3]) in root.get("style", ""),
          "%s: not drawn at the window's width: width %s, style %s" % (name, root.get("width"), root.get("style")))
    widest_step = max((c[1] - c[0] for c in columns.values()), default=0)
    check(view[2] <= max(MAX_WIDTH, widest_step + 200),
          "%s: %d px wide, more than the %d of a window" % (name, view[2], MAX_WIDTH))
    check(all(c[1] <= view[2] and c[3] <= view[3] for c in columns.values()), "%s: a step outside the viewBox" % name)

    # A call's tick is orange when it failed, but not the EFI_NOT_FOUND that ends a drain.
    for e in ticks:
        c = report["calls"][number(e, "data-call")]
        ends_drain = (c["name"] == "LocateHandle" and c.get("status") == "EFI_NOT_FOUND" and
                      c["fields"][:1] == ["SearchType=1"])
        failed = c.get("status", "EFI_SUCCESS") != "EFI_SUCCESS" and not ends_drain and not c.get("injected")
        wanted = "fault" if c.get("injected") else "call-failed" if failed else \
            "call-drain-end" if ends_drain else "call"
        check(e.get("class") == wanted, "%s: call %s (%s -> %s) drawn as %s, not %s" %
              (e.get("data-call"), name, c["name"], c.get("status"), e.get("class"), wanted))

    # The violations lane of a step without any says so.
    stepped = {v.get("step_index") for v in report["violations"]}
    quiet = sum(1 for i in range(len(columns)) if i not in stepped) - (1 if None in stepped else 0)
    check(texts.count("none") == quiet, "%s: 'none' in %d violation lanes, %d steps have none" %
          (name, texts.count("none"), quiet))
    return root


with tempfile.TemporaryDirectory() as work:
    for board, shows in BOARDS:
        args = [os.path.join(SOURCE, board)] if board else []
        name = os.path.basename(board) if board else "reference"
        svg = os.path.join(work, name + ".svg")
        report = json.loads(run(["run"] + args + ["--format", "json", "--trace", "--timeline", svg]))
        with open(svg) as f:
            drawn = f.read()
        check_picture(name + " (" + shows + ")", report, drawn)

        # The same picture from the report written to a file.
        report_path = os.path.join(work, name + ".report.json")
        with open(report_path, "w") as f:
            json.dump(report, f)
        again = os.path.join(work, name + ".again.svg")
        run(["timeline", report_path, again], ok=(0,))
        with open(again) as f:
            check(f.read() == drawn, "%s: boardsim timeline draws the report differently from run --timeline" % name)

        # A report without the trace and without step indexes, as an older harness writes it.
        bare = copy.deepcopy(report)
        bare.pop("trace", None)
        for record in bare["calls"] + bare["notifications"] + bare["violations"]:
            record.pop("step_index", None)
        result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=json.dumps(bare),
                                capture_output=True, text=True)
        check(result.returncode == 0, "%s: timeline of a bare report exited %d" % (name, result.returncode))
        if result.returncode == 0:
            root = ET.fromstring(result.stdout)
            count = sum(1 for r in root.iter(SVG + "rect")
                        if r.get("class") == "notification" and r.get("data-notification"))
            check(count == len(report["notifications"]), "%s: bare report: %d bars" % (name, count))

    # A violation that no fault explains, and one whose step the report does not give (the
    # reference boot has none: they are added to its report).
    broken = json.loads(run(["run", "--format", "json"]))
    broken["violations"] = [
        {"kind": "tpl", "message": "made up at step 5", "caused_by_injected_fault": False, "step_index": 4},
        {"kind": "unmapped-access", "message": "made up, no step", "caused_by_injected_fault": False}]
    broken["verdict"]["violations"] = 2
    result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=json.dumps(broken), capture_output=True, text=True)
    check(result.returncode == 0, "made-up violations: exit %d" % result.returncode)
    if result.returncode == 0:
        root = check_picture("made-up violations", broken, result.stdout)
        check(any((t.text or "") == "(step not known)" for t in root.iter(SVG + "text")),
              "made-up violations: no column for the violation of no step")

    # The real-firmware run's report names no functions and has a "harness" record: each
    # notification is named by the driver's function for its event's trigger, said so, with the
    # board in the title.
    real = json.loads(run(["run", "--format", "json"]))
    for record in real["events"] + real["notifications"]:
        record.pop("function", None)
    real["harness"] = {"load_status": "EFI_SUCCESS"}
    result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=json.dumps(real), capture_output=True, text=True)
    check(result.returncode == 0, "real-firmware report: exit %d" % result.returncode)
    if result.returncode == 0:
        root = ET.fromstring(result.stdout)
        texts = [t.text or "" for t in root.iter(SVG + "text")]
        named = {n["event"]: n for n in json.loads(run(["run", "--format", "json"]))["notifications"]}
        for event, n in sorted(named.items()):
            check(n["function"] in texts, "real-firmware report: event %d not named %s" % (event, n["function"]))
        check(not any(t.startswith("event ") and t.split()[1].isdigit() and len(t.split()) == 2 for t in texts),
              "real-firmware report: a notification named by its event number")
        check(any("board reference in real firmware" in t for t in texts), "real-firmware report: no board in the title")
        check(any("reference boot registers" in t for t in texts), "real-firmware report: the names' source unsaid")
    # A trigger the reference boot does not arm keeps its event number.
    odd = copy.deepcopy(real)
    odd["events"][0]["protocol_notify"] = ["SomethingElse"]
    result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=json.dumps(odd), capture_output=True, text=True)
    check(result.returncode == 0 and ">event 0<" in result.stdout, "an unknown trigger: not named by its event")

    # The repeated steps place each run by its step index, not at the first step of its name.
    repeated = json.loads(run(["run", os.path.join(SOURCE, "tests/e2e/repeated_signals.json"), "--format", "json"]))
    first_a = repeated["script"].index("milestone-a")
    check(all(n["step_index"] != first_a for n in repeated["notifications"] if n["during_step"] == "milestone-a"),
          "repeated_signals: a run placed at milestone-a before the entry point")

    # An existing picture is kept unless -f, and refused before the boot; a full disk fails the run.
    kept = os.path.join(work, "kept.svg")
    with open(kept, "w") as f:
        f.write("mine")
    result = subprocess.run([BOARDSIM, "run", "--timeline", kept], capture_output=True, text=True)
    with open(kept) as f:
        check(result.returncode == 1 and result.stdout == "" and f.read() == "mine",
              "an existing OUT.svg without -f: exit %d, replaced or report printed" % result.returncode)
    result = subprocess.run([BOARDSIM, "run", "--timeline", "/dev/full"], capture_output=True, text=True)
    check(result.returncode == 4, "--timeline /dev/full: exit %d" % result.returncode)

    # Refused inputs: not JSON, not a report.
    for content, what in (("{", "not JSON"), ('{"calls": []}', "no script"),
                          ('{"script": ["entry"], "notifications": [1]}', "a number for a notification"),
                          ('{"script": ["entry"], "notifications": [{"event": 0, "tpl": "high"}]}',
                           "a TPL that is not a number")):
        result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=content, capture_output=True, text=True)
        check(result.returncode == 1 and "boardsim:" in result.stderr,
              "a report that is %s: exit %d, %s" % (what, result.returncode, result.stderr.strip()))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
