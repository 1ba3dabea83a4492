#!/usr/bin/env python3
"""Runs benchmark programs and prints zelk/peer time ratios.

    benchmarks/compare.py build/benchmarks/int128_benchmark [more programs] [-- benchmark flags]

Benchmarks are paired by name: BM_<Case>_zelk against every BM_<Case>_<peer>
(an argument suffix such as /1024 is kept as part of the case).  A ratio below
1.0 means zelk is faster.
"""
import json
import re
import subprocess
import sys


def run(program, flags):
    out = subprocess.run([program, "--benchmark_format=json"] + flags,
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def main(argv):
    if "--" in argv:
        split = argv.index("--")
        programs, flags = argv[1:split], argv[split + 1:]
    else:
        programs, flags = argv[1:], []
    if not programs:
        print(__doc__)
        return 2
    for program in programs:
        results = {}
        for b in run(program, flags):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "mean":
                continue
            m = re.match(r"BM_(.+?)_([A-Za-z0-9]+)((?:/.*)?)$", b["name"])
            if not m:
                continue
            case, impl, args = m.group(1), m.group(2), m.group(3)
            results.setdefault(case + args, {})[impl] = b["cpu_time"]
        print(f"# {program}")
        for case, impls in sorted(results.items()):
            ours = impls.get("zelk")
            if ours is None:
                continue
            for peer, t in sorted(impls.items()):
                if peer != "zelk" and t > 0:
                    print(f"{case:<40} zelk/{peer:<18} {ours / t:6.2f}  ({ours:.1f} vs {t:.1f} ns)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
