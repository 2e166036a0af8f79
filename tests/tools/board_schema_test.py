#!/usr/bin/env python3
"""The board file's JSON Schema (`boardsim schema`) against the reader it describes: it is a valid
draft 2020-12 schema and the copy in boards/schema/ is its text; every board of the tree and the
full template validate against it; every field of the template is a field of the schema and
every field of the schema but a few optional ones is written by the template; its fault names are
exactly the names the simulator's services and components consult; and board files the reader
refuses for their shape are invalid by the schema too.
Usage: board_schema_test.py BOARDSIM SOURCE_DIR"""
import glob
import json
import os
import re
import subprocess
import sys

import jsonschema

boardsim, source = sys.argv[1], sys.argv[2]


def run(*args):
    return subprocess.run([boardsim, *args], check=True, capture_output=True, text=True).stdout


schema = json.loads(run("schema"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
problems = []

with open(os.path.join(source, "boards", "schema", "board.schema.json")) as f:
    if json.load(f) != schema:
        problems.append("boards/schema/board.schema.json is not `boardsim schema`'s output: regenerate it")

template = json.loads(run("board"))
boards = sorted(glob.glob(os.path.join(source, "boards", "*.json")) + glob.glob(os.path.join(source, "tests", "e2e", "*.json")))
for path in boards:
    with open(path) as f:
        board = json.load(f)
    for error in validator.iter_errors(board):
        problems.append("%s: %s at %s" % (os.path.relpath(path, source), error.message, error.json_path))
for error in validator.iter_errors(template):
    problems.append("the template: %s at %s" % (error.message, error.json_path))


def schema_fields(node, path, out):
    """The object fields a schema names, as paths ("$.devices.slot_table.records[].bridge")."""
    for option in node.get("anyOf", []):
        schema_fields(option, path, out)
    if "items" in node:
        schema_fields(node["items"], path + "[]", out)
    for key, child in node.get("properties", {}).items():
        out.add(path + "." + key)
        schema_fields(child, path + "." + key, out)


def value_fields(value, path, out, schema_node):
    """The fields a board file holds, leaving out maps keyed by number or name (their keys are data)."""
    if isinstance(value, list):
        for item in value:
            value_fields(item, path + "[]", out, None)
    elif isinstance(value, dict):
        for key, child in value.items():
            if re.fullmatch(r"(0[xX][0-9a-fA-F]+|[0-9]+)", key) or path.endswith(".device_paths"):
                continue
            out.add(path + "." + key)
            value_fields(child, path + "." + key, out, None)


in_schema, in_template = set(), set()
schema_fields(schema, "$", in_schema)
value_fields(template, "$", in_template, schema)
# Fields that the template leaves out when they hold their default.
not_written = {"$.legacy.bbs[].handle", "$.legacy.fsegment_patches[].address", "$.legacy.fsegment_patches[].bytes",
               "$.legacy.device_paths", "$.acpi.fadt_dsdt_field", "$.acpi.fadt_length", "$.pci[].config",
               "$.faults[].service", "$.faults[].call", "$.faults[].status", "$.script[].count", "$.script[].tpl",
               "$.script[].argument", "$.devices.pci_io.failures[].location", "$.devices.pci_io.failures[].member",
               "$.devices.pci_io.failures[].status"}
for field in sorted(in_template - in_schema):
    problems.append("the template writes %s, which the schema does not name" % field)
for field in sorted(in_schema - in_template - not_written):
    problems.append("the schema names %s, which the template never writes" % field)

# A service thunk, a component's own check or a model's member call names what it consults: a
# thunk by the member's name, a model by its identifier in the vocabulary of members.
# A member whose row says no fault may be injected is left out: no board file can name it.
with open(os.path.join(source, "report", "members.h")) as f:
    rows = re.findall(r'\bM\(\w+, (\w+), "([A-Za-z0-9.]+)", \w+, (\w+)', f.read())
member_names = {member: name for member, name, fault in rows}
not_injectable = {name for member, name, fault in rows if fault == "NotInjectable"}
consulted = set()
for folder in ("sim", "models"):
    for path in glob.glob(os.path.join(source, folder, "**", "*.cpp"), recursive=True):
        with open(path) as f:
            text = f.read()
        consulted |= set(re.findall(r'\b(?:Serve|Faults\.Next)\("([A-Za-z.]+)"', text))
        for member in re.findall(r'\b(?:Serve|MemberCall\s+\w+)\((?:report::)?MemberId::(\w+)', text):
            consulted.add(member_names.get(member, "MemberId::" + member))
consulted -= not_injectable
named = set(schema["properties"]["faults"]["items"]["properties"]["service"]["enum"])
if named != consulted:
    problems.append("fault names: the schema has %s more and %s fewer than the sources consult" %
                    (sorted(named - consulted), sorted(consulted - named)))

for refused in ({"setpu": {}}, {"pcd": {"present": 1}}, {"pci": [{"vendor_id": 1}]}, {"pci": [{"location": "0:19"}]},
                {"faults": [{"service": "NoSuchService", "status": "EFI_DEVICE_ERROR"}]},
                {"onboard_lan": {"station_address": "00:11:22"}}, {"devices": {"controllers_ready": {"from": "timer"}}}):
    if validator.is_valid(refused):
        problems.append("the schema accepts %s, which boardsim refuses" % json.dumps(refused))

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("board schema: %d boards and the template valid, fields and fault names in step" % len(boards))
