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
    columns = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") == "step":
            rect = g.find(SVG + "rect")
            columns[number(g, "data-step-index")] = (float(rect.get("x")), float(rect.get("x")) + float(rect.get("width")))
    return columns


def inside(columns, step, element):
    left, right = columns[step]
    x = float(element.get("x")) if element.get("x") is not None else float(element.get("d").split()[0][1:])
    return left <= x < right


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
              "%s: notification %d's bar names event %s at TPL %s" % (name, i, bar.get("data-event"), bar.get("data-tpl")))
        step = n.get("step_index", report["script"].index(n["during_step"]))
        check(number(bar, "data-step-index") == step and inside(columns, step, bar),
              "%s: notification %d's bar is not in the column of step %d" % (name, i, step))
        lane_of_tpl.setdefault(n["tpl"], set()).add(bar.get("y"))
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
    check(len(ticks) == len(report["calls"]), "%s: %d call ticks for %d calls" % (name, len(ticks), len(report["calls"])))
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
        result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=json.dumps(bare), capture_output=True, text=True)
        check(result.returncode == 0, "%s: timeline of a bare report exited %d" % (name, result.returncode))
        if result.returncode == 0:
            root = ET.fromstring(result.stdout)
            count = sum(1 for r in root.iter(SVG + "rect") if r.get("class") == "notification" and r.get("data-notification"))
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

    # The repeated steps place each run by its step index, not at the first step of its name.
    repeated = json.loads(run(["run", os.path.join(SOURCE, "tests/e2e/repeated_signals.json"), "--format", "json"]))
    first_a = repeated["script"].index("milestone-a")
    check(all(n["step_index"] != first_a for n in repeated["notifications"] if n["during_step"] == "milestone-a"),
          "repeated_signals: a run placed at milestone-a before the entry point")

    # Refused inputs: not JSON, not a report.
    for content, what in (("{", "not JSON"), ('{"calls": []}', "no script")):
        result = subprocess.run([BOARDSIM, "timeline", "-", "-"], input=content, capture_output=True, text=True)
        check(result.returncode == 1 and "boardsim:" in result.stderr,
              "a report that is %s: exit %d, %s" % (what, result.returncode, result.stderr.strip()))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
