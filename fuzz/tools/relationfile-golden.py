#!/usr/bin/env python3
"""Writes the golden relation files, byte by byte from the format's tables, into the folders
given (the test data folder and the fuzz seed corpus). Independent of the library's writer."""
import struct
import sys
from pathlib import Path


def i32(v):
    return struct.pack('<i', v)


def u16(v):
    return struct.pack('<H', v)


def label(body, sid, fixed):
    return i32(len(body)) + i32(sid) + i32(fixed) + body


def header(last_id, version=0x30000, required=0x30000, extra=b''):
    return i32(0x01717E25) + i32(16 + len(extra)) + i32(version) + i32(required) + i32(last_id) + extra


def information(block):
    return label(i32(len(block)) + block, 1, 0)


def sector(name, size, code, flags):
    n = name.encode('cp1251')
    return i32(len(n)) + n + i32(12) + i32(size) + u16(code) + u16(flags)


def sector_info(sectors):
    return label(i32(len(sectors)) + b''.join(sectors), 2, 4)


def const_data(records, rec_size, trailing=b''):
    return label(i32(len(records)) + i32(rec_size) + b''.join(records) + trailing, 3, 8)


def var_data(values):
    body = b''
    for v in values:
        body += i32(0 if v is None else len(v)) + (v or b'')
    return label(body, 4, 0)


def int_slot(v):  # code 3, Size 4
    return (i32(0), b'\x00') if v is None else (i32(v), b'\x01')


def fixed(text, size):  # code 0x100
    if text is None:
        return b'\x00' * size + b'\x00'
    b = text.encode('cp1251')
    return b + b'\x00' * (size - len(b)) + b'\x01'


def long_slot(present):  # 0x4100: a 4-byte slot, the value in VarData
    return i32(0) + (b'\x01' if present else b'\x00')


def tail(rec_id, status):
    return i32(rec_id) + bytes([status])


def lstr(text):  # a long string's VarData bytes count its zero
    return None if text is None else text.encode('cp1251') + b'\x00'


# N integer, S fixed string of 10 compared without case, L long string of 100.
BASIC_ROWS = [(1, 'abc', None, 5, 1), (2, 'Б', 'длинный текст', 6, 1), (None, '', '', 7, 3)]


def basic(extra_header=b'', unknown=b'', trailing=b''):
    recs = []
    for n, s, l, rid, st in BASIC_ROWS:
        v, p = int_slot(n)
        recs.append(v + p + fixed(s, 10) + long_slot(l is not None) + tail(rid, st))
    sectors = [sector('N', 4, 3, 0x0000), sector('S', 10, 0x100, 0x0002), sector('L', 100, 0x4100, 0x0002)]
    return (header(7, extra=extra_header) + information(b'inf') + sector_info(sectors) + unknown +
            const_data(recs, 26, trailing) + var_data([lstr(r[2]) for r in BASIC_ROWS]))


def empty():
    return header(0) + information(b'') + sector_info([sector('N', 4, 3, 0)]) + const_data([], 10)


def version2():
    # Old type indexes: 1 integer (flags byte 1: NumberCompare), 0 string.
    sectors = [sector('N', 4, 0x0101, 0), sector('S', 6, 0x0000, 0)]
    recs = [i32(42) + b'\x01' + fixed('abc', 6) + tail(1, 1)]
    return header(1, version=0x20000) + information(b'') + sector_info(sectors) + const_data(recs, 17)


def old_header(count, rec_size, last_id, flags):
    info = i32(flags) + b'\x00' * 112
    return i32(128) + i32(count) + i32(rec_size) + i32(last_id) + info


def legacy(repeat=False):
    # Sectors of the reading relation: N integer (4), S long string of Size 8, B BLOB.
    rows = [(7, 'abc', 10, 3, 1), (None, None, 0, 4, 1)]
    rec = 5 + 9 + 5 + 5
    body = old_header(len(rows), rec, 4, 2)
    for n, s, blob, rid, st in rows:
        v, p = int_slot(n)
        body += v + p + fixed(s, 8) + i32(blob) + (b'\x01' if blob else b'\x00') + tail(rid, st)
    chunks = [(10, 4, 11, b'abcd'), (11, 2, 10 if repeat else 0, b'ef\x00\x00')]
    body += i32(0x00717E25) + old_header(len(chunks), 25, 11, 0)
    for cid, size, nxt, data in chunks:
        body += i32(cid) + b'\x01' + i32(size) + b'\x01' + i32(nxt) + b'\x01' + data + b'\x01' + tail(cid, 1)
    return body


FILES = {
    'basic.rel': basic(),
    'empty.rel': empty(),
    'unknown-section.rel': basic(extra_header=b'\xAA' * 4, unknown=label(b'xyz', 9, 0), trailing=b'\x55' * 6),
    'version2.rel': version2(),
    'legacy.old': legacy(),
    'legacy-loop.old': legacy(repeat=True),
}

for folder in sys.argv[1:]:
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    for name, data in FILES.items():
        (out / name).write_bytes(data)
