#!/usr/bin/env python3
"""The report's JSON Schema (`boardsim schema --report`) against the reports boardsim writes: it is a
valid draft 2020-12 schema and boards/schema/report.schema.json is its text; the report of every
board of the tree (boards/, tests/e2e/, the reference board, with and without the trace) validates
against it and starts with the verdict; and reports with a fault of shape the writer must never
make (an undescribed key, another notation, a count's string, a missing key) do not.
Usage: report_schema_test.py BOARDSIM SOURCE_DIR"""
import copy
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

boardsim, source = sys.argv[1], sys.argv[2]
problems = []

schema = json.loads(subprocess.run([boardsim, "schema", "--report"], check=True, capture_output=True, text=True).stdout)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
with open(os.path.join(source, "boards", "schema", "report.schema.json")) as f:
    if json.load(f) != schema:
        problems.append("boards/schema/report.schema.json is not `boardsim schema --report`'s output: regenerate it")


def report_of(*args):
    run = subprocess.run([boardsim, "run", *args, "--format", "json"], capture_output=True, text=True)
    if run.returncode not in (0, 3):  # 3: a boot with violations still writes its report
        problems.append("boardsim run %s: exit %d: %s" % (" ".join(args), run.returncode, run.stderr.strip()))
        return None
    return json.loads(run.stdout)


with tempfile.TemporaryDirectory() as work:
    # The boards as the tree keeps them, with the legacy image that one of them names made beside it.
    boards = os.path.join(work, "boards")
    shutil.copytree(os.path.join(source, "boards"), boards)
    subprocess.run([sys.executable, os.path.join(boards, "make_legacy_image.py"),
                    os.path.join(boards, "legacy-image.bin")], check=True)
    runs = [("the reference board", ()), ("the reference board with its trace", ("--trace",))]
    runs += [(os.path.relpath(p, work), (p,)) for p in sorted(glob.glob(os.path.join(boards, "*.json")))]
    runs += [(os.path.relpath(p, source), (p,)) for p in sorted(glob.glob(os.path.join(source, "tests", "e2e", "*.json")))]
    reference = None
    for name, args in runs:
        report = report_of(*args)
        if report is None:
            continue
        reference = reference or report
        if next(iter(report)) != "verdict":
            problems.append("%s: the report starts with %s, not the verdict" % (name, next(iter(report))))
        for error in validator.iter_errors(report):
            problems.append("%s: %s at %s" % (name, error.message[:200], error.json_path))


# Faults of shape, each one a report the schema must refuse.
def mutated(change):
    r = copy.deepcopy(reference)
    change(r)
    return r


FAULTS = [
    ("a component's key beside areas", lambda r: r.update(slot_table={"record_count": 5})),
    ("an undescribed key inside an area", lambda r: r["areas"]["legacy"].update(bbs_removals={"mode": "mark"})),
    ("a class code without its leading zero", lambda r: r["areas"]["onboard_lan"].update(class_code="0x20000")),
    ("a flag as a number", lambda r: r["areas"]["devices"]["device_records"][0].update(flag_after=0)),
    ("an absent handle as a string", lambda r: r["areas"]["legacy"]["bbs_table"][0].update(handle=7)),
    ("a location in another form", lambda r: r["areas"]["devices"]["connected"][0].update(controller="0:31.2")),
    ("attributes as a number", lambda r: r["variables"][0].update(attributes=6)),
    ("the verdict missing", lambda r: r.pop("verdict")),
    ("a status by another name", lambda r: r["calls"][0].update(status="success")),
    ("bytes in upper case", lambda r: r["nvs_page"].update(first_bytes="AF" * 16)),
    ("a firmware-run block missing its facts", lambda r: r.update(harness={"ecam_base": "0xB0000000"})),
    ("mailbox bytes beside the devices' area", lambda r: r.update(mailbox={"index_port_bytes": ""})),
]
if reference is not None:
    for name, change in FAULTS:
        if validator.is_valid(mutated(change)):
            problems.append("the schema accepts a report with %s" % name)

for p in problems:
    print(p)
print("report schema: %d problem(s)" % len(problems))
sys.exit(1 if problems else 0)
