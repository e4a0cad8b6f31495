#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Follows the README's worked example as a reader would: each `$ ` line of its session run in a fresh
directory with ptsim on the PATH, each line shown after it expected in its output, in order ("..."
stands for lines left out). Usage: check_readme_example.py README.md PTSIM-DIRECTORY"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def session(readme):
    """The commands of the worked example's session, each with the lines it shows."""
    text = open(readme, encoding="utf-8").read()
    section = re.search(r"^## A worked example\n(.*?)^## ", text, re.S | re.M)
    if not section:
        sys.exit("check_readme_example: the README has no worked example")
    steps = []
    for block in re.findall(r"^```\n(.*?)^```", section.group(1), re.S | re.M):
        for line in block.splitlines():
            if line.startswith("$ "):
                steps.append((line[2:], []))
            elif steps and line != "...":
                steps[-1][1].append(line)
    return steps


def main():
    readme, ptsim_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    steps = session(readme)
    if not any(command.startswith("ptsim ") for command, _ in steps):
        sys.exit("check_readme_example: the worked example runs no ptsim command")
    env = dict(os.environ, PATH=ptsim_dir + os.pathsep + os.environ["PATH"])
    work = tempfile.mkdtemp(prefix="readme-example-")
    failures = []
    try:
        for command, shown in steps:
            run = subprocess.run(["bash", "-c", command], cwd=work, env=env, capture_output=True, text=True)
            lines = run.stdout.splitlines()
            if run.returncode != 0:
                failures.append(f"$ {command}: exit status {run.returncode}\n{run.stderr}")
                continue
            at = 0
            for want in shown:
                while at < len(lines) and lines[at] != want:
                    at += 1
                if at == len(lines):
                    failures.append(f"$ {command}: no line\n  {want}\nin order in its output:\n{run.stdout}")
                    break
                at += 1
    finally:
        shutil.rmtree(work)
    for f in failures:
        print(f, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"check_readme_example: {len(steps)} commands of the worked example, each as the README shows it")


if __name__ == "__main__":
    main()
