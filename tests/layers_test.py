#!/usr/bin/env python3
"""The tree's layers, checked on every C and C++ file's includes and on the build's library links.

From the bottom: driver/platform (the interfaces and the access layer), the driver's features,
driver/core (the hook lists, which name every feature); report, then models; sim and qemu side by
side; tools; then testkit, tests, fuzz and bench at the top, where tests, fuzz and bench include
nothing of each other. Inside qemu/, the two programs (harness, companion) include only the
firmware-side library (any other folder of qemu/), which includes neither program. The driver,
report, models and qemu are freestanding. Every folder that holds C or C++ files has a layer; a
new folder fails here until it is given one.

The build: no library links one above it (the driver does not link the simulator), and every
add_board_test names the libraries it links.

  layers_test.py SOURCE_ROOT GENERATED_DIR   checks the tree
  layers_test.py --self-test                 checks the rules on small trees that break each one
"""
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
FREESTANDING = {"stddef.h", "stdint.h"}
# The firmware-side programs under qemu/ also take variadic arguments (the serial writer's format).
FIRMWARE_SIDE = FREESTANDING | {"stdarg.h"}
PROJECT_FOLDERS = {"driver", "report", "models", "sim", "qemu", "tools", "testkit", "tests", "fuzz", "bench"}
FEATURES = ("acpi", "devices", "legacy", "sections", "setup")
ALL_BELOW_TOOLS = ("tools", "sim", "qemu", "models", "report", "driver")
QEMU_PROGRAMS = ("harness", "companion")


class Layer:
    """One folder's rule: the path prefixes it may include (a prefix is a folder or one header),
    and its system headers (None: any; a set: only those)."""

    def __init__(self, name, allowed, system=None):
        self.name = name
        self.allowed = tuple(allowed)
        self.system = system

    def allows(self, header):
        return any(header == a or header.startswith(a + "/") for a in self.allowed)


def qemu_libraries(root):
    qemu = root / "qemu"
    if not qemu.is_dir():
        return []
    return sorted(d.name for d in qemu.iterdir()
                  if d.is_dir() and d.name not in QEMU_PROGRAMS and any(
                      p.suffix in SOURCES for p in d.rglob("*")))


def layer_of(relative, libraries):
    """The layer of a file at the relative path, or None when its folder has none."""
    parts = relative.parts
    top = parts[0]
    sub = parts[1] if len(parts) > 2 else None
    if top == "driver":
        if sub == "platform":
            return Layer("driver/platform", ["driver/platform"], FREESTANDING)
        if sub in FEATURES:
            return Layer(f"driver/{sub}", [f"driver/{sub}", "driver/platform"], FREESTANDING)
        if sub == "core":
            return Layer("driver/core", ["driver"], FREESTANDING)
        return None
    if top == "report":
        return Layer("report", ["report", "driver/platform"], FREESTANDING)
    if top == "models":
        return Layer("models", ["models", "report", "driver/platform"], FREESTANDING)
    if top == "sim":
        # Of the driver, only what a loader and the firmware know: its interfaces and entry point.
        return Layer("sim", ["sim", "models", "report", "driver/platform", "driver/core/driver_entry.h"])
    if top == "qemu":
        below = ["models", "report", "driver/platform"]
        if sub in QEMU_PROGRAMS:
            shared = [f"qemu/{lib}" for lib in libraries]
            return Layer(f"qemu/{sub}", [f"qemu/{sub}"] + shared + below, FIRMWARE_SIDE)
        if sub is None:
            return None
        return Layer(f"qemu/{sub}", [f"qemu/{sub}"] + below, FIRMWARE_SIDE)
    if top == "tools":
        if sub in ("cli", "pe_image", "tiano_encoder"):
            return Layer(f"tools/{sub}", [f"tools/{sub}"])
        if sub in ("tiano", "fwpack"):
            # Section tools: the driver's sections library and interface headers, no simulator.
            return Layer(f"tools/{sub}", [f"tools/{sub}", "tools/cli", "tools/pe_image", "tools/tiano_encoder",
                                          "driver/sections", "driver/platform"])
        if sub == "boardsim":
            return Layer("tools/boardsim", ALL_BELOW_TOOLS)
        return None
    if top == "testkit":
        return Layer("testkit", ("testkit",) + ALL_BELOW_TOOLS)
    if top == "tests":
        return Layer("tests", ("tests", "testkit") + ALL_BELOW_TOOLS)
    if top == "fuzz":
        return Layer("fuzz", ("fuzz", "testkit") + ALL_BELOW_TOOLS)
    if top == "bench":
        return Layer("bench", ("bench", "testkit") + ALL_BELOW_TOOLS)
    return None


def source_files(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if relative.parts[0].startswith(".") or relative.parts[0].startswith("build"):
            continue
        if path.suffix in SOURCES and path.is_file():
            yield path, relative


def include_faults(root, generated):
    faults, checked = [], 0
    libraries = qemu_libraries(root)
    for path, relative in source_files(root):
        layer = layer_of(relative, libraries)
        if layer is None:
            faults.append(f"{relative}: its folder has no layer")
            continue
        checked += 1
        for kind, name in INCLUDE.findall(path.read_text(errors="replace")):
            parts = name.split("/")
            project = kind == '"' and len(parts) > 1 and parts[0] in PROJECT_FOLDERS
            if generated is not None and (generated / name).is_file():
                continue
            if kind == '"' and len(parts) == 1:
                continue  # beside the including file
            if not project:
                if layer.system is not None and name not in layer.system:
                    faults.append(f"{relative}: <{name}> is not freestanding")
                continue
            if not layer.allows(name):
                faults.append(f"{relative}: includes {name} (layer {layer.name})")
    return faults, checked


# The build's libraries by layer, lowest first: a library may link only its own layer and below.
LIBRARY_LAYERS = [
    ("driver", {"driver_sections", "driver_host_access", "driver"}),
    ("report", {"board_report"}),
    ("models", {"board_models"}),
    ("sim", {"board_sim"}),
]
LINK = re.compile(r"target_link_libraries\(\s*(\S+)([^)]*)\)", re.MULTILINE)
BOARD_TEST = re.compile(r"add_board_test\(([^)]*)\)", re.MULTILINE)


def layer_rank(library):
    for rank, (_, names) in enumerate(LIBRARY_LAYERS):
        if library in names:
            return rank
    return None


def build_faults(root):
    faults = []
    for lists in sorted(root.rglob("CMakeLists.txt")) + sorted((root / "cmake").glob("*.cmake")):
        relative = lists.relative_to(root)
        if relative.parts[0].startswith(".") or relative.parts[0].startswith("build"):
            continue
        text = re.sub(r"#[^\n]*", "", lists.read_text())
        for target, rest in LINK.findall(text):
            own = layer_rank(target)
            if own is None:
                continue
            for linked in rest.split():
                rank = layer_rank(linked)
                if rank is not None and rank > own:
                    faults.append(f"{relative}: {target} links {linked}, a layer above it")
        for args in BOARD_TEST.findall(text):
            if not args.split() or args.split()[0] == "name" or args.startswith("${"):
                continue  # the function's own definition and its messages
            if "LINKS" not in args.split():
                faults.append(f"{relative}: add_board_test({args.split()[0]} ...) names no LINKS")
    return faults


def check(root, generated):
    faults, checked = include_faults(root, generated)
    return faults + build_faults(root), checked


# --self-test: each case is a small tree with one file that breaks (or keeps) one rule.
SELF_TEST_CASES = [
    # (what, files {path: text}, expected fault fragment or None)
    ("a feature including core", {"driver/devices/a.cpp": '#include "driver/core/hooks.h"\n'}, "includes driver/core"),
    ("a feature including another", {"driver/acpi/a.cpp": '#include "driver/setup/b.h"\n'}, "includes driver/setup"),
    ("platform including the standard library", {"driver/platform/a.h": "#include <string>\n"}, "not freestanding"),
    ("core including every feature", {"driver/core/a.cpp": '#include "driver/acpi/a.h"\n'}, None),
    ("report including models", {"report/a.cpp": '#include "models/a.h"\n'}, "includes models"),
    ("models including sim", {"models/a.cpp": '#include "sim/a.h"\n'}, "includes sim"),
    ("sim including a driver feature", {"sim/sweep/a.cpp": '#include "driver/devices/a.h"\n'}, "includes driver/devices"),
    ("sim including the driver's entry point", {"sim/a.cpp": '#include "driver/core/driver_entry.h"\n'}, None),
    ("sim including qemu", {"sim/a.cpp": '#include "qemu/harness/a.h"\n'}, "includes qemu"),
    ("qemu including sim", {"qemu/harness/a.cpp": '#include "sim/a.h"\n'}, "includes sim"),
    ("the companion including the harness beside the library",
     {"qemu/firmware/r.cpp": "", "qemu/companion/a.cpp": '#include "qemu/harness/a.h"\n'}, "includes qemu/harness"),
    ("the harness including the library", {"qemu/firmware/r.h": "", "qemu/harness/a.cpp": '#include "qemu/firmware/r.h"\n'},
     None),
    ("the library including a program", {"qemu/firmware/r.cpp": '#include "qemu/companion/a.h"\n'}, "includes qemu/companion"),
    ("a section tool including the simulator", {"tools/tiano/a.cpp": '#include "sim/simulator.h"\n'}, "includes sim"),
    ("fuzz including tests", {"fuzz/tiano/a.cpp": '#include "tests/driver/a.h"\n'}, "includes tests"),
    ("tests including fuzz", {"tests/sim/a.cpp": '#include "fuzz/a.h"\n'}, "includes fuzz"),
    ("fuzz including testkit", {"fuzz/tiano/a.cpp": '#include "testkit/a.h"\n'}, None),
    ("a folder with no layer", {"extras/a.cpp": ""}, "has no layer"),
    ("a driver folder with no layer", {"driver/misc/a.cpp": ""}, "has no layer"),
    ("the driver linking the simulator", {"driver/CMakeLists.txt": "target_link_libraries(driver INTERFACE board_sim)\n"},
     "driver links board_sim"),
    ("the simulator linking the driver", {"sim/CMakeLists.txt": "target_link_libraries(board_sim PUBLIC driver)\n"}, None),
    ("a test naming no links", {"tests/x/CMakeLists.txt": "add_board_test(x_test x_test.cpp)\n"}, "names no LINKS"),
    ("a test naming its links", {"tests/x/CMakeLists.txt": "add_board_test(x_test x_test.cpp LINKS board_sim)\n"}, None),
]


def self_test():
    failed = []
    for what, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            faults, _ = check(root, None)
            if expected is None and faults:
                failed.append(f"{what}: rejected ({faults})")
            elif expected is not None and not any(expected in f for f in faults):
                failed.append(f"{what}: not rejected with '{expected}' ({faults})")
    if failed:
        print("layer rules that do not hold:")
        print("\n".join("  " + f for f in failed))
        return 1
    print(f"{len(SELF_TEST_CASES)} rule cases hold")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1])
    generated = pathlib.Path(sys.argv[2])
    faults, checked = check(root, generated)
    if checked == 0:
        print(f"no sources under {root}")
        return 1
    if faults:
        print("includes or links across the layers:")
        print("\n".join("  " + f for f in faults))
        return 1
    libraries = qemu_libraries(root)
    note = "" if libraries else " (no firmware-side library under qemu/ yet: the companion may include the harness)"
    print(f"{checked} files include nothing above their layer; the build links downwards{note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
