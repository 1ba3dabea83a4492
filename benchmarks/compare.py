#!/usr/bin/env python3
"""Runs benchmark programs and prints zelk/peer time ratios.

    benchmarks/compare.py build/benchmarks/int128_benchmark [more programs] [-- benchmark flags]

Benchmarks are paired by name: BM_<Case>_zelk against every BM_<Case>_<peer>
with the same arguments (a suffix such as /1024 is kept as part of the case;
peer names may contain underscores).  A ratio below
1.0 means zelk is faster.
"""
import json
import re
import subprocess
import sys


def run(program, flags):
    out = subprocess.run([program, "--benchmark_format=json"] + flags,
                         check=True, capture_output=True, text=True).stdout
    if not out.strip():  # e.g. a filter that matched nothing
        return []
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
        benchmarks = run(program, flags)
        # With repetitions, compare the means; otherwise the single runs.
        if any(b.get("run_type") == "aggregate" for b in benchmarks):
            benchmarks = [b for b in benchmarks if b.get("aggregate_name") == "mean"]
        # BM_<Case>_zelk[/args] names a case; every BM_<Case>_<peer>[/args]
        # with the same case and arguments is a peer (peer names may contain
        # underscores).
        ours = {}
        for b in benchmarks:
            m = re.match(r"BM_(.+)_zelk((?:/.*)?)$", b.get("run_name", b["name"]))
            if m:
                ours[(m.group(1), m.group(2))] = b["cpu_time"]
        rows = []
        for b in benchmarks:
            m = re.match(r"BM_([^/]+)((?:/.*)?)$", b.get("run_name", b["name"]))
            if not m or m.group(1).endswith("_zelk"):
                continue
            base, args = m.group(1), m.group(2)
            cases = [c for (c, a) in ours if a == args and base.startswith(c + "_")]
            if cases and b["cpu_time"] > 0:
                case = max(cases, key=len)  # the most specific case
                peer = base[len(case) + 1:]
                rows.append((case + args, peer, ours[(case, args)], b["cpu_time"]))
        print(f"# {program}")
        for case, peer, t_ours, t_peer in sorted(rows):
            print(f"{case:<40} zelk/{peer:<18} {t_ours / t_peer:6.2f}  ({t_ours:.1f} vs {t_peer:.1f} ns)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
