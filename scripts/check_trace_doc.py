#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""docs/trace-format.md says what the trace holds: every event kind and boot end that a shipped
scenario's trace has is in the document's tables, the example of a boot's `state` has the trace's keys
(each HOB type the traces hold among its `hobs`), every key of `state` is explained below the example,
and what `service` is without a tuning service is what the trace writes.
Usage: check_trace_doc.py PTSIM DOC SCENARIO..."""
import json
import re
import subprocess
import sys


def traces(ptsim, scenarios):
    for path in scenarios:
        out = subprocess.run([ptsim, "run", "--format", "json", path], capture_output=True, text=True).stdout
        yield path, json.loads(out)


def main():
    ptsim, doc_path, scenarios = sys.argv[1], sys.argv[2], sys.argv[3:]
    doc = open(doc_path, encoding="utf-8").read()
    problems = []
    events = set(re.findall(r"^\| `([a-z_]+)` \|", doc.split("## Events")[1].split("\n## ")[0], re.M))
    ends = set(re.findall(r"^\| `([a-z_]+)` \|", doc.split("## How a boot ended")[1].split("\n## ")[0], re.M))
    state_part = doc.split("## What a boot left behind")[1]
    example = json.loads(re.search(r"```json\n(.*?)```", state_part, re.S).group(1))
    notes = state_part.split("```", 2)[2]
    documented_hobs = {h["type"]: set(h) for h in example["hobs"]}
    seen_without_service = None
    for path, run in traces(ptsim, scenarios):
        for boot in run["boots"]:
            if boot["end"]["kind"] not in ends:
                problems.append(f"{path}: end kind {boot['end']['kind']} is not in the document")
            for event in boot["events"]:
                if event["kind"] not in events:
                    problems.append(f"{path}: event kind {event['kind']} is not in the document")
            state = boot["state"]
            if set(state) != set(example):
                problems.append(f"{path}: state keys {sorted(state)}, the example has {sorted(example)}")
            for key in ("pmc", "policy"):
                if set(state[key]) != set(example[key]):
                    problems.append(f"{path}: state.{key} keys {sorted(state[key])}, "
                                    f"the example has {sorted(example[key])}")
            if state["service"] and set(state["service"]) != set(example["service"]):
                problems.append(f"{path}: state.service keys {sorted(state['service'])}, "
                                f"the example has {sorted(example['service'])}")
            if not state["service"]:
                seen_without_service = json.dumps(state["service"])
            for hob in state["hobs"]:
                if documented_hobs.get(hob["type"]) != set(hob):
                    problems.append(f"{path}: a HOB of type {hob['type']} with keys {sorted(hob)} "
                                    "is not among the example's")
    for key in example:
        if not re.search(f"`{key}[`.]", notes):
            problems.append(f"state.{key} is not explained below the example")
    if seen_without_service is not None and f"`service` is `{seen_without_service}`" not in notes:
        problems.append(f"without a tuning service the trace writes service as {seen_without_service}; "
                        "the document does not say so")
    for p in sorted(set(problems)):
        print(p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"check_trace_doc: {len(scenarios)} scenarios' traces as {doc_path} describes them")


if __name__ == "__main__":
    main()
