#!/usr/bin/env python3
"""Writes the SQL statements written as string literals in the given C++ test files as seed
files into a folder: adjacent literals are joined, the J macro of the SQL tests stands for
" \\r\\n ", and a literal counts as a statement when it starts with a statement's word."""
import hashlib
import os
import re
import sys

STARTS = ("select", "insert", "update", "delete", "execute", "merge", "with", "(")
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?"}


def literals(text):
    """The string literals of a C++ text, adjacent ones (and J) joined."""
    out, i, cur, joined = [], 0, None, False
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        if c == '"' and text[i - 1:i] != "'":
            j, s = i + 1, []
            while text[j] != '"':
                if text[j] == "\\":
                    e = text[j + 1]
                    if e == "x":
                        m = re.match(r"[0-9A-Fa-f]+", text[j + 2:])
                        s.append(chr(int(m.group(0), 16) & 0xFF))
                        j += 2 + len(m.group(0))
                        continue
                    s.append(ESCAPES.get(e, e))
                    j += 2
                    continue
                s.append(text[j])
                j += 1
            cur = (cur or "") + "".join(s) if joined else "".join(s)
            i, joined = j + 1, True
            continue
        if c == "J" and joined and not text[i + 1:i + 2].isalnum():
            cur += " \r\n "
            i += 1
            continue
        if not c.isspace() and joined:
            out.append(cur)
            cur, joined = None, False
        i += 1
    if joined:
        out.append(cur)
    return out


def main():
    dest = sys.argv[1]
    os.makedirs(dest, exist_ok=True)
    for path in sys.argv[2:]:
        base = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for lit in literals(text):
            if not lit.strip().lower().startswith(STARTS):
                continue
            data = lit.encode("cp1251", errors="replace")
            name = "%s-%s" % (base, hashlib.sha1(data).hexdigest()[:12])
            with open(os.path.join(dest, name), "wb") as f:
                f.write(data)


main()
