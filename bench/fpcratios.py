#!/usr/bin/env python3
"""Ratios of the Free Pascal buffered dataset peer (bench/peers/bufpeer.pas) to bench_relorder,
both run over the same record count.

Usage: fpcratios.py <bufpeer output> <bench_relorder JSON at the same count>
The peer prints "<case> ms <n>" per operation and "FindKey us_per_lookup <x>"; ours comes
from the "<case>/zv" rows. A ratio above 1 means ours is faster."""
import json
import sys

WORK = {
    "SortInt": "index on I built (AddIndex) / relation ordered by I",
    "SortDouble": "index on D built / relation ordered by D",
    "SortText": "case-insensitive index on S;I built / relation ordered by S;I",
    "SortDesc": "descending index on I built / relation ordered by -I",
    "FindKey": "one keyed search through the index on I, per lookup",
    "Range": "keyed search to 1000000, then the rows up to 1020000 walked",
    "Locate": "partial case-insensitive Locate on S that matches nothing (a full scan)",
    "SaveLoad": "binary save to a memory stream and load into another dataset",
}

UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def main(peer_path, ours_path):
    peer = {}
    records = None
    with open(peer_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] == "records":
                records = int(parts[1])
            elif len(parts) == 3 and parts[1] == "ms":
                peer[parts[0]] = float(parts[2])
            elif len(parts) == 3 and parts[1] == "us_per_lookup":
                peer[parts[0]] = float(parts[2]) / 1000.0  # ms per lookup
    with open(ours_path) as f:
        data = json.load(f)
    ours = {}
    for b in data.get("benchmarks", []):
        case, _, who = b["name"].rpartition("/")
        if who != "zv" or b.get("run_type") == "aggregate":
            continue
        ms = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        if case == "FindKey":
            # per lookup: the counter per_record is seconds per lookup
            ms = b["per_record"] * 1e3
        ours[case] = ms
    print(f"== ratios against the Free Pascal TBufDataset, both at {records} records")
    for case in WORK:
        if case in peer and case in ours and ours[case] > 0:
            if peer[case] == 0:
                print(f"{case:<12} bufdataset/zv: the peer took under 1 ms (its clock's step)  ({WORK[case]})")
                continue
            print(f"{case:<12} bufdataset/zv = {peer[case] / ours[case]:7.2f}x  ({WORK[case]})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
