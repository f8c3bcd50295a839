#!/usr/bin/env python3
"""Prints peer/ours time ratios from Google Benchmark JSON files.

Benchmarks are named "<case>/zv" for our code and "<case>/<peer>" for each peer measured
beside it, so a ratio above 1 means ours is faster than that peer. A benchmark's label
(state.SetLabel) says what work that side does; the peer's label, or ours where the peer
has none, is printed beside the ratio."""
import json
import re
import sys


def main(paths):
    rows = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        times = {}
        labels = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            # Suffixes that Google Benchmark adds for fixed iteration or repetition counts
            # ("case/zv/iterations:10") are not part of the pair's name.
            parts = [p for p in name.split("/") if not re.match(r"(iterations|repeats|min_time|threads):", p)]
            name = "/".join(parts)
            case, _, who = name.rpartition("/")
            if not case:
                continue
            times.setdefault(case, {})[who] = b["real_time"]
            if b.get("label"):
                labels.setdefault(case, {})[who] = b["label"]
        for case, by in sorted(times.items()):
            ours = by.get("zv")
            if not ours:
                continue
            for who, t in sorted(by.items()):
                if who != "zv":
                    said = labels.get(case, {})
                    rows.append((case, who, t / ours, said.get(who) or said.get("zv", "")))
    width = max([len(c) for c, _, _, _ in rows] + [4])
    for case, who, ratio, label in rows:
        line = f"{case:<{width}}  {who:>12}/zv = {ratio:7.2f}x"
        print(f"{line}  ({label})" if label else line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
