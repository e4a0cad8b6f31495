#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Measures ptsim on one core: `run` of the default scenario and `explore` of its dispatch list."""
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PTSIM = os.path.join(ROOT, "build", "sim", "tools", "ptsim", "ptsim")
DEFAULT = os.path.join(ROOT, "scenarios", "default.toml")


def timed(args, repeat):
    """Wall-clock seconds of each of `repeat` runs, the process pinned to one core."""
    # Pinned to the core this script may run on, so that the figure is a one-core figure.
    core = sorted(os.sched_getaffinity(0))[0]
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.sched_setaffinity(0, {core}))
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"{' '.join(args)} failed with {done.returncode}: {done.stderr.decode()}")
    return times


def report(what, times, target):
    median = statistics.median(times)
    print(f"{what:<46} median {median * 1000:9.1f} ms   min {min(times) * 1000:9.1f} ms"
          f"   ({len(times)} runs, target {target})")


def main():
    if not os.path.exists(PTSIM):
        sys.exit(f"{PTSIM} is missing: run `make sim` first")
    report("ptsim run scenarios/default.toml", timed([PTSIM, "run", DEFAULT], 50), "well under 50 ms")
    report("ptsim run --format json scenarios/default.toml",
           timed([PTSIM, "run", "--format", "json", DEFAULT], 50), "well under 50 ms")
    report("ptsim explore scenarios/default.toml (5,040 orders)",
           timed([PTSIM, "explore", DEFAULT], 5), "under 10 s")


if __name__ == "__main__":
    main()
