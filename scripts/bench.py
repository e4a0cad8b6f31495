#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Measures ptsim on one core: `run` of the default scenario, and `explore` of 7, 9, 12 and 14 arrivals."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PTSIM = os.path.join(ROOT, "build", "sim", "tools", "ptsim", "ptsim")
DEFAULT = os.path.join(ROOT, "scenarios", "default.toml")


def timed(args, repeat, output=None):
    """Wall-clock seconds of each of `repeat` runs, the process pinned to one core; the last run's
    standard output goes into the list `output` when one is given."""
    # Pinned to the core this script may run on, so that the figure is a one-core figure.
    core = sorted(os.sched_getaffinity(0))[0]
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        done = subprocess.run(args, stdout=subprocess.DEVNULL if output is None else subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=lambda: os.sched_setaffinity(0, {core}))
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"{' '.join(args)} failed with {done.returncode}: {done.stderr.decode()}")
        if output is not None:
            output[:] = [done.stdout]
    return times


def report(what, times, target):
    median = statistics.median(times)
    print(f"{what:<46} median {median * 1000:9.1f} ms   min {min(times) * 1000:9.1f} ms"
          f"   ({len(times)} runs, target {target})")


# The default platform with the extra trigger and the watched PPI as well: nine distinct arrivals.
NINE = """name = "default platform, nine arrivals"
[boot]
dispatch = ["EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module",
            "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI", "WATCHED_PPI"]
[variables.Setup]
bytes = { 0xD1A = 6, 0xD1B = 0xFF }
"""


def explore(what, scenario, repeat, target):
    """One explore's figures: time, distinct orders, distinct states and orders per second."""
    args = [PTSIM, "explore", "--format", "json", scenario]
    output = []
    times = timed(args, repeat, output)
    summary = json.loads(output[0].splitlines()[0])["summary"]
    orders, states = int(summary["orders"]), summary["states"]
    median = statistics.median(times)
    exact = "exact" if summary["merged"] else "sampled" if summary["sampled"] else "enumerated"
    print(f"{what:<46} median {median:9.2f} s    {orders:>13,} orders {exact}, {states:,} distinct states,"
          f" {orders / median:,.0f} orders/s   ({len(times)} runs, target {target})")


def main():
    if not os.path.exists(PTSIM):
        sys.exit(f"{PTSIM} is missing: run `make sim` first")
    print(f"one core of {os.cpu_count()}")
    report("ptsim run scenarios/default.toml", timed([PTSIM, "run", DEFAULT], 50), "well under 50 ms")
    report("ptsim run --format json scenarios/default.toml",
           timed([PTSIM, "run", "--format", "json", DEFAULT], 50), "well under 50 ms")
    explore("ptsim explore scenarios/default.toml (7)", DEFAULT, 5, "under 10 s")
    with tempfile.NamedTemporaryFile("w", suffix=".toml") as nine:
        nine.write("# SPDX-License-Identifier: BSD-2-Clause-Patent\n" + NINE)
        nine.flush()
        explore("ptsim explore, nine arrivals (9)", nine.name, 3, "—")
    explore("ptsim explore scenarios/every-arrival-12.toml (12)",
            os.path.join(ROOT, "scenarios", "every-arrival-12.toml"), 1, "at most 60 s")
    explore("ptsim explore scenarios/every-arrival-14.toml (14)",
            os.path.join(ROOT, "scenarios", "every-arrival-14.toml"), 1, "at most 10 min")


if __name__ == "__main__":
    main()
