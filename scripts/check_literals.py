#!/usr/bin/env python3
"""Fails on a plain string literal with non-ASCII text in the library's sources.

Usage: check_literals.py DIR...   (default: source/ and examples/ beside this script's folder)

Source files are UTF-8, while the library keeps its text in code page 1251: a plain "..."
with Cyrillic letters is UTF-8 bytes, garbled wherever 1251 is expected. Such text is
written "..."_a or "..."_z (converted at compile time). A literal that has to stay UTF-8
(it is converted at run time, or compared with UTF-8 input) has a // comment saying why
with the words "stays UTF-8" (or "stay"): on the literal's line, or on a line of its own
before the statement, which it covers up to the statement's ';'. Adjacent literals are one
literal: a suffix on one piece converts them all. Literals with an encoding prefix (u8, u,
U, L) or another suffix are left alone.
"""
import bisect
import os
import re
import sys

MARKER = re.compile(r"\bstays? UTF-8")
EXTENSIONS = (".cpp", ".h", ".hpp", ".cc")
IDENT = re.compile(r"[A-Za-z0-9_]*")
PREFIX = re.compile(r"(u8|u|U|L)?(R)?$")


def literals(text):
    """The groups of adjacent string literals, each [first line, last line, plain,
    non-ASCII]; the comments by line; the comments standing on lines of their own, by line;
    and the lines holding a ';'."""
    comments = {}
    alone = {}
    ends = []
    groups = []
    group = None  # [first line, last line, plain, non-ascii]
    i, line, n = 0, 1, len(text)

    def close():
        nonlocal group
        if group:
            groups.append(group)
        group = None

    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            comments[line] = comments.get(line, "") + text[i:end]
            if not text[text.rfind("\n", 0, i) + 1 : i].strip():
                alone[line] = text[i:end]
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            body = text[i:end]
            comments[line] = comments.get(line, "") + body
            line += body.count("\n")
            i = end
        elif c == '"':
            # The identifier just before the quote is the literal's prefix (u8, L, R, ...).
            j = i
            while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
                j -= 1
            prefix = PREFIX.match(text[j:i]) if j < i else None
            raw = bool(prefix and prefix.group(2))
            start = line
            if raw:
                k = text.find("(", i)
                delim = ")" + text[i + 1 : k] + '"'
                end = text.find(delim, k)
                end = n if end < 0 else end + len(delim)
            else:
                end = i + 1
                while end < n and text[end] != '"' and text[end] != "\n":
                    end += 2 if text[end] == "\\" else 1
                end += 1
            body = text[i:end]
            line += body.count("\n")
            suffix = IDENT.match(text, end).group(0)
            i = end + len(suffix)
            plain = not (prefix and prefix.group(1)) and not suffix
            if group is None:
                group = [start, line, True, False]
            group[1] = line
            group[2] = group[2] and plain
            group[3] = group[3] or any(ord(ch) > 127 for ch in body)
            continue
        elif c == "'" and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            close()
            end = i + 1
            while end < n and text[end] != "'" and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            i = end + 1
        else:
            # Anything but space, a comment or a string literal ends the group.
            close()
            if c == ";":
                ends.append(line)
            i += 1
    close()
    return groups, comments, alone, ends


def check_file(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    groups, comments, alone, ends = literals(text)
    covered = set()
    for ln, comment in alone.items():
        if MARKER.search(comment):
            end = bisect.bisect_left(ends, ln + 1)
            covered.update(range(ln + 1, (ends[end] if end < len(ends) else ln + 1) + 1))
    faults = []
    for first, last, plain, non_ascii in groups:
        if not (plain and non_ascii):
            continue
        lines = range(first, last + 1)
        if any(MARKER.search(comments.get(ln, "")) or ln in covered for ln in lines):
            continue
        faults.append(first)
    return faults


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    roots = argv[1:] or [os.path.join(here, "..", "source"), os.path.join(here, "..", "examples")]
    bad = 0
    for root in roots:
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(folder, name)
                for ln in check_file(path):
                    print(f"{os.path.relpath(path)}:{ln}: non-ASCII text in a plain literal")
                    bad += 1
    if bad:
        print('write such text "..."_a or "..."_z, or say in a comment why it stays UTF-8')
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
