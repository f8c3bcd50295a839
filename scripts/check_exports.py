#!/usr/bin/env python3
"""Fails when two of the given shared libraries export a function of the same name.

Usage: check_exports.py LIB.so...

Every function a library defines and exports (nm -D --defined-only, symbol type T) is taken
by its demangled name without the parameter list, so overloads of one name in two layers
count as a clash: a caller that sees both headers gets an ambiguous call or the wrong
overload. Operators are left out (they are overloaded by design), as are the thunks the
compiler writes for virtual members and the _init and _fini entry points every library has.
"""
import collections
import os
import subprocess
import sys


def defined_functions(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True,
                         capture_output=True, text=True).stdout
    return [f[2] for f in (line.split() for line in out.splitlines())
            if len(f) == 3 and f[1] == "T" and f[2] not in ("_init", "_fini")]


def demangle(symbols, *flags):
    if not symbols:
        return []
    out = subprocess.run(["c++filt", *flags], input="\n".join(symbols), check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def strip_brackets(text, open_ch, close_ch):
    out, depth = [], 0
    for ch in text:
        if ch == open_ch:
            depth += 1
        elif ch == close_ch and depth:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def plain_name(demangled):
    """'std::string Foo<int>[abi:cxx11]' -> 'Foo'; 'ns::Bar' stays 'ns::Bar'."""
    name = strip_brackets(demangled, "[", "]")
    if "operator" not in name:
        name = strip_brackets(name, "<", ">")
    # A template function's return type comes first, before a blank at the outer level.
    return name.rsplit(" ", 1)[-1] if "operator" not in name else name


def is_operator(name):
    return name.rsplit("::", 1)[-1].startswith("operator")


def main(libs):
    if not libs:
        print("usage: check_exports.py LIB.so...", file=sys.stderr)
        return 2
    owners = collections.defaultdict(lambda: collections.defaultdict(list))
    for lib in libs:
        symbols = defined_functions(lib)
        for short, full in zip(demangle(symbols, "-p"), demangle(symbols)):
            if "thunk to " in short or " function for " in short:
                continue
            name = plain_name(short)
            if not is_operator(name):
                owners[name][os.path.basename(lib)].append(full)
    clashes = {n: by_lib for n, by_lib in owners.items() if len(by_lib) > 1}
    for name in sorted(clashes):
        print(f"{name} is exported by {len(clashes[name])} libraries:")
        for lib, forms in sorted(clashes[name].items()):
            for form in sorted(set(forms)):
                print(f"  {lib}: {form}")
    if clashes:
        print(f"{len(clashes)} function name(s) exported by more than one library; "
              "rename one, or keep one form in the lower layer")
        return 1
    print(f"no function name is exported by two of the {len(libs)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
