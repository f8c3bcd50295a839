#!/usr/bin/env python3
"""Fails when a header does not compile on its own, or when the headers a layer may include
cannot all be included in one file (two headers declaring one name differently).

Usage: check_headers.py BUILD_DIR [SOURCE_DIR]

The compiler and its flags come from BUILD_DIR/compile_commands.json (the union of the
include folders of every library, the language flags of the first command). Each header is
compiled alone (-fsyntax-only); then, per layer of scripts/check_includes.py, one generated
file including every header of that layer and of the layers below it, and one including all
headers (the package's view). The generated files stay in BUILD_DIR/header_check/, each with
the digest of its preprocessed text once it compiled: a unit whose text (the headers it
reaches, the flags) has not changed since is not compiled again.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402  (the layer order)

# Flags of a compile command that name its own input and output or its dependency files.
DROP_WITH_ARG = {"-o", "-c", "-MF", "-MT", "-MQ"}
DROP = {"-MD", "-MMD", "-fPIC"}


def compile_flags(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    compiler, base, includes = None, [], []
    for entry in commands:
        args = entry.get("arguments") or shlex.split(entry["command"])
        it = iter(args[1:])
        own = []
        for a in it:
            if a in DROP_WITH_ARG:
                next(it, None)
            elif a in ("-I", "-isystem"):
                pair = a + next(it, "")
                if pair not in includes:
                    includes.append(pair)
            elif a.startswith(("-I", "-isystem")):
                if a not in includes:
                    includes.append(a)
            elif a in DROP or a.startswith(("-D", "-fsanitize", "-fno-sanitize")):
                continue
            elif a == entry["file"] or a.endswith((".cpp", ".cc", ".c")):
                continue
            else:
                own.append(a)
        if compiler is None:
            compiler, base = args[0], own
    if compiler is None:
        raise SystemExit("compile_commands.json lists no command")
    return compiler, base + includes


def headers_by_layer(root):
    layers = {}
    for dirpath, _, names in sorted(os.walk(root)):
        for fname in sorted(names):
            if not fname.endswith(".h"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, fname), root).replace(os.sep, "/")
            layers.setdefault(check_includes.layer_of(rel), []).append(rel)
    return layers


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(argv[1])
    root = os.path.normpath(argv[2] if len(argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "source"))
    compiler, flags = compile_flags(build)
    flags = [f"-I{root}"] + flags
    out = os.path.join(build, "header_check")
    os.makedirs(out, exist_ok=True)
    layers = headers_by_layer(root)
    unknown = [l for l in layers if l not in check_includes.STANDS_ON and l != check_includes.ANY]
    if unknown:
        print(f"folders with no place in the layer order: {', '.join(map(str, unknown))}")
        return 1

    units = []  # (what, generated file)

    def unit(name, headers):
        path = os.path.join(out, name + ".cpp")
        text = "".join(f'#include "{h}"\n' for h in headers)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        units.append((name, path))

    os.makedirs(os.path.join(out, "alone"), exist_ok=True)
    for layer, headers in sorted(layers.items(), key=lambda kv: str(kv[0])):
        for h in headers:
            unit("alone/" + h.replace("/", "_")[:-2], [h])
    for layer in check_includes.STANDS_ON:
        allowed = check_includes.below(layer) | {layer}
        headers = [h for l in sorted(allowed) for h in layers.get(l, [])]
        if headers:
            unit("layer_" + layer.replace("/", "_"), headers)
    unit("layer_all", [h for l in sorted(layers, key=str) for h in layers[l]])

    def run(item):
        name, path = item
        stamp = path[:-4] + ".ok"
        pre = subprocess.run([compiler] + flags + ["-E", "-x", "c++", path], capture_output=True)
        digest = None
        if pre.returncode == 0:
            h = hashlib.sha256("\0".join([compiler] + flags).encode())
            h.update(pre.stdout)
            digest = h.hexdigest()
            if os.path.exists(stamp):
                with open(stamp, encoding="utf-8") as f:
                    if f.read().strip() == digest:
                        return name, 0, ""
        cmd = [compiler] + flags + ["-fsyntax-only", "-x", "c++", path]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode == 0 and digest:
            with open(stamp, "w", encoding="utf-8") as f:
                f.write(digest + "\n")
        elif os.path.exists(stamp):
            os.remove(stamp)
        return name, r.returncode, r.stderr

    jobs = int(os.environ.get("ZV_HEADER_JOBS", "4"))
    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, rc, err in pool.map(run, units):
            if rc != 0:
                faults.append(name)
                print(f"== {name} does not compile")
                lines = [l for l in err.splitlines() if "error" in l or "note: candidate" in l
                         or "previous" in l]
                print("\n".join(lines[:15]))
    if faults:
        print(f"{len(faults)} of {len(units)} header units do not compile")
        return 1
    print(f"{len(units)} header units compile (each header alone and each layer's set)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
