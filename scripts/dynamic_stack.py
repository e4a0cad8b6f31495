#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The module's measured stack high water in the simulation: built-in variants and scenario files.

Runs ptp_stackwater (the default platform and variants of it) and `ptsim run FILE --format json` for
each scenario file, taking the deepest `state.stack_high_water` of each run's boots. The figure is
that of the simulation build's code (the host compiler's frames), measured on a painted stack.
"""
import argparse
import json
import os
import subprocess
import sys


def scenario_high_water(ptsim, path):
    """(deepest boot, per-boot list) of one scenario file, or None with the reason when it cannot run."""
    run = subprocess.run([ptsim, "run", path, "--format", "json"], capture_output=True, text=True)
    try:
        trace = json.loads(run.stdout)
    except json.JSONDecodeError:
        return None, (run.stderr.strip().splitlines() or ["no JSON from ptsim"])[0]
    waters = [b.get("state", {}).get("stack_high_water", 0) for b in trace.get("boots", [])]
    return (max(waters) if waters else 0), waters


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--stackwater", required=True, help="the ptp_stackwater program")
    ap.add_argument("--ptsim", help="the ptsim program, for scenario files")
    ap.add_argument("scenarios", nargs="*")
    args = ap.parse_args()

    print("Dynamic stack, high water in the simulation (bytes, deepest boot of each run):")
    rows = []   # (bytes, where, per-boot text)
    out = subprocess.run([args.stackwater], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("deepest:"):
            continue
        value, rest = line.split(None, 1)
        name, boots = rest.rsplit(" (boots: ", 1)
        rows.append((int(value), "built-in: " + name, boots.rstrip(")")))
    for path in args.scenarios:
        worst, detail = scenario_high_water(args.ptsim, path)
        if worst is None:
            print("  %7s  %s: not run: %s" % ("-", os.path.basename(path), detail))
            continue
        rows.append((worst, os.path.basename(path), ", ".join(str(w) for w in detail)))
    for value, where, boots in rows:
        print("  %7d  %s (boots: %s)" % (value, where, boots))
    deepest = max((r[0] for r in rows), default=0)
    print("Deepest high water: %d bytes (%s)" % (deepest, ", ".join(r[1] for r in rows if r[0] == deepest)))
    return 0 if deepest > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
