#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer that is not below its own.

Usage: check_includes.py [SOURCE_DIR]   (default: source/ beside this script's folder)

The linker sees only what is compiled into a library, not the inline code and templates of
the headers it includes, so the layer order is checked on the includes too. Each folder
under source/ is a layer (each folder under source/platform/ one of its own); a layer may
include its own headers and those of the layers it stands on, directly or through others.
The package sits over everything; tests, benchmarks, fuzz targets and examples are not
checked.

Outside source/platform/ files are opened only through the platform's file layer
(platform/os/FileSys.h and the streams on it), which turns 1251 names into the OS's UTF-8
and accepts both path delimiters: <fstream>, fopen and a raw open( are refused there.
"""
import os
import re
import sys

# Each layer and the layers it stands on directly. The libraries in CMakeLists.txt link in
# the same order: zv_platform holds rtl to com, zv_platform_db db and server,
# zv_platform_gui gui (on the data-access classes for its lookup list).
STANDS_ON = {
    "platform/rtl": [],
    "platform/os": ["platform/rtl"],
    "platform/variant": ["platform/os"],
    "platform/classes": ["platform/variant"],
    "platform/com": ["platform/classes"],
    "platform/db": ["platform/com"],
    "platform/server": ["platform/db"],
    "platform/gui": ["platform/db"],
    "core": ["platform/com"],
    "data": ["core", "platform/db"],
    "relation": ["data"],
    "script": ["relation"],
    "controls": ["relation", "platform/gui"],
    "grid": ["controls"],
    "views": ["controls"],
    "modules": ["controls"],
}
ANY = "package"  # may include every layer

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# File opens that go around the platform's file layer.
RAW_OPEN = [
    (re.compile(r'^\s*#\s*include\s*<fstream>'), "<fstream>"),
    (re.compile(r'\b(?:std::)?f(?:re)?open(?:64)?\s*\('), "fopen"),
    (re.compile(r'(?<![\w.>])(?:::)?open(?:64|at)?\s*\('), "a raw open("),
]
COMMENT = re.compile(r'//.*$')
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def below(layer, seen=None):
    """The layers under `layer`, transitively."""
    seen = set() if seen is None else seen
    for dep in STANDS_ON[layer]:
        if dep not in seen:
            seen.add(dep)
            below(dep, seen)
    return seen


def layer_of(rel):
    """'platform/rtl/Format.h' -> 'platform/rtl'; 'core/zvErr.h' -> 'core'."""
    parts = rel.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "source")
    root = os.path.normpath(root)
    allowed = {layer: below(layer) | {layer} for layer in STANDS_ON}
    faults, files = [], 0
    for dirpath, _, names in sorted(os.walk(root)):
        for fname in sorted(names):
            if not fname.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            path = os.path.join(dirpath, fname)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer == ANY:
                continue
            files += 1
            if layer not in STANDS_ON:
                faults.append(f"{rel}: folder {layer or '.'} has no place in the layer order "
                              "(scripts/check_includes.py)")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    if not layer.startswith("platform/"):
                        code = COMMENT.sub("", STRING.sub('""', line)) if "#" not in line[:3] \
                            else line
                        for pattern, what in RAW_OPEN:
                            if pattern.search(code):
                                faults.append(f"{rel}:{no}: {what} outside source/platform/: "
                                              "open files through platform/os/FileSys.h")
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    # A name beside the file (or relative to it) is resolved first.
                    local = os.path.normpath(os.path.join(dirpath, target))
                    if os.path.exists(local) and local.startswith(root + os.sep):
                        target = os.path.relpath(local, root).replace(os.sep, "/")
                    elif not os.path.exists(os.path.join(root, target)):
                        continue  # a header from outside the tree
                    to = layer_of(target)
                    if to is None or to in allowed[layer]:
                        continue
                    faults.append(f"{rel}:{no}: {layer} includes {target}, "
                                  f"but {to} is not below {layer}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layer order or the file layer")
        return 1
    print(f"{files} files include only their own layer and the layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
