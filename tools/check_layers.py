#!/usr/bin/python3
"""Checks that the includes of src/ and tests/ follow the layers' arrows.

    check_layers.py SRC_DIR [TESTS_DIR]

The arrows run one way: program -> show -> data -> platform -> system; the
front ends and the recorder use the platform and the system (and what the
front ends share, at the top of frontends/), and the program uses them all.
A front end includes no other front end's folder. The machine and the acts
(system, platform, data, show) include no header of SDL, chafa, FFmpeg, X11
or emscripten.

The tests mirror src/: a test in tests/LAYER/ (tests/frontends/NAME/ for a
front end) uses what LAYER may use, with two allowances. The bench at the top
of tests/ (a headless machine, the show's state, scratch files) serves every
test, and may itself use any layer but the program. The front ends' and the
recorder's tests may run the acts, because the show's own frames and sounds
are what those units take in. tests/tools/ tests the message tool, which sits
where the program does.

Prints one line per include that breaks a rule and exits 1 if there is any.
"""
import os
import re
import sys

# What each layer may include, besides itself.
ALLOWED = {
    "system": set(),
    "platform": {"system"},
    "data": {"platform", "system"},
    "show": {"data", "platform", "system"},
    "frontends": {"platform", "system"},
    "record": {"frontends", "platform", "system"},
    "program": {"show", "data", "platform", "system", "frontends", "record"},
}
# What a layer's tests may use beyond the layer's own arrows.
TEST_ALLOWED = {
    "frontends": {"show"},
    "record": {"show"},
}
# Test folders that stand for something outside src/.
TEST_LAYER_OF = {"tools": "program"}
BENCH = "bench"  # the shared fixtures at the top of tests/
BENCH_ALLOWED = {"show", "data", "platform", "system", "frontends", "record"}
# The machine and the acts know no host library.
HOST_FREE = {"system", "platform", "data", "show"}
HOST_HEADER = re.compile(r"^(SDL|chafa|libav|libsw|X11/|xcb/|emscripten)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def place(path):
    """The layer of a path under src/, and the front end's folder if any."""
    parts = path.split("/")
    layer = parts[0]
    front_end = parts[1] if layer == "frontends" and len(parts) > 2 else None
    return layer, front_end


def test_place(path):
    """The layer a file under tests/ tests, and its front end's folder."""
    if "/" not in path:
        return BENCH, None
    layer, front_end = place(path)
    return TEST_LAYER_OF.get(layer, layer), front_end


def sources(top):
    for root, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(root, name)
                yield os.path.relpath(path, top), path


def includes(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def judge(layer, front_end, allowed, target):
    """What is wrong with an include of a src/ header, or None."""
    to_layer, to_front_end = place(target)
    if to_layer == layer:
        if to_front_end and to_front_end != front_end:
            return "a front end includes no other front end"
        return None
    if to_layer not in allowed:
        return f"{layer} may not use {to_layer}"
    if to_layer == "frontends" and to_front_end:
        if layer == "record":
            return f"only what the front ends share is for {layer}"
        if layer == BENCH:
            return "the bench uses no front end's own folder"
    return None


def problems(src_dir, tests_dir=None):
    found = []
    for path, full in sources(src_dir):
        layer, front_end = place(path)
        if layer not in ALLOWED:
            found.append(f"{path}: not in a layer's folder")
            continue
        for number, kind, target in includes(full):
            where = f"{path}:{number}: includes {target}"
            if kind == "<":
                if layer in HOST_FREE and HOST_HEADER.match(target):
                    found.append(f"{where}: the {layer} layer knows no host library")
                continue
            if "/" not in target:
                continue  # generated headers such as version.h
            wrong = judge(layer, front_end, ALLOWED[layer], target)
            if wrong:
                found.append(f"{where}: {wrong}")
    if tests_dir is None:
        return found
    for path, full in sources(tests_dir):
        layer, front_end = test_place(path)
        if layer == BENCH:
            allowed = BENCH_ALLOWED
        elif layer in ALLOWED:
            allowed = ALLOWED[layer] | TEST_ALLOWED.get(layer, set())
        else:
            found.append(f"tests/{path}: not in a layer's folder")
            continue
        for number, kind, target in includes(full):
            if kind == "<" or "/" not in target:
                continue  # libraries, and the bench's and a folder's own helpers
            wrong = judge(layer, front_end, allowed, target)
            if wrong:
                found.append(f"tests/{path}:{number}: includes {target}: {wrong}")
    return found


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: check_layers.py SRC_DIR [TESTS_DIR]", file=sys.stderr)
        return 2
    found = problems(*sys.argv[1:])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers' arrows")
        return 1
    print("includes follow the layers' arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
