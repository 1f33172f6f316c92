#!/usr/bin/python3
"""Checks that the includes of src/ follow the layers' arrows.

    check_layers.py SRC_DIR

The arrows run one way: program -> show -> data -> platform -> system; the
front ends and the recorder use the platform and the system (and what the
front ends share, at the top of frontends/), and the program uses them all.
A front end includes no other front end's folder. The machine and the acts
(system, platform, data, show) include no header of SDL, chafa, FFmpeg, X11
or emscripten. Prints one line per include that breaks a rule and exits 1
if there is any.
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


def problems(src_dir):
    found = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src_dir)
            layer, front_end = place(path)
            if layer not in ALLOWED:
                found.append(f"{path}: not in a layer's folder")
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"{path}:{number}: includes {target}"
                    if kind == "<":
                        if layer in HOST_FREE and HOST_HEADER.match(target):
                            found.append(f"{where}: the {layer} layer knows no host library")
                        continue
                    if "/" not in target:
                        continue  # generated headers such as version.h
                    to_layer, to_front_end = place(target)
                    if to_layer == layer:
                        if to_front_end and to_front_end != front_end:
                            found.append(f"{where}: a front end includes no other front end")
                        continue
                    if to_layer not in ALLOWED[layer]:
                        found.append(f"{where}: {layer} may not use {to_layer}")
                    elif to_layer == "frontends" and to_front_end and layer == "record":
                        found.append(f"{where}: only what the front ends share is for {layer}")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SRC_DIR", file=sys.stderr)
        return 2
    found = problems(sys.argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers' arrows")
        return 1
    print("includes follow the layers' arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
