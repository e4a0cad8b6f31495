#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""scripts/realcore.py's comparison of two traces: every field both sides have, and no other."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import realcore  # noqa: E402


def trace():
    """A small run of ptsim's shape: one boot that reset for its straps."""
    return {"scenario": "s", "image": "release", "converged": False, "enforced": True, "enforced_reason": "why",
            "warnings": [],
            "boots": [{"index": 1, "boot_mode": "0x00",
                       "end": {"kind": "reset", "type": "cold", "status": "EFI_SUCCESS"},
                       "events": [{"seq": 1, "depth": 0, "kind": "pcd", "call": "GetBool", "token": 49}],
                       "messages": [],
                       "state": {"pmc": {"commands": [], "straps": ["0x00000000"], "mailbox_commands": ["0x0001011F"]},
                                 "policy": {"core_thread_control": {"before": "0x00000001", "after": "0x02060001"}},
                                 "pcds": {"0x31": False}, "hobs": [{"type": 1, "length": 56}],
                                 "ppis": [], "service": {}, "stack_high_water": 4820, "module_time_us": 49}}]}


def put(run, path, value):
    """Sets the key path (boots[0] written as 0) of a run."""
    *parents, last = path.split(".")
    at = run
    for key in parents:
        at = at[int(key)] if key.isdigit() else at[key]
    at[last] = value


# Each case changes the real core's trace (and, fifth, ptsim's): the differences and the fields not
# compared it must give.
CASES = [
    ("the same run", {}, [], []),
    ("a mailbox command more", {"boots.0.state.pmc.mailbox_commands": ["0x0001011F", "0x0001021F"]},
     ["boots[1].pmc.mailbox_commands"], []),
    ("mailbox commands not observed", {"boots.0.state.pmc.mailbox_commands": None}, [],
     [("boots[1].pmc.mailbox_commands", "the real core")]),
    ("CoreThreadControl before not observed, after differing",
     {"boots.0.state.policy.core_thread_control.before": None, "boots.0.state.policy.core_thread_control.after": "0x1"},
     ["boots[1].policy.core_thread_control.after"],
     [("boots[1].policy.core_thread_control.before", "the real core")]),
    ("the instruments and the verdict not observed",
     {"boots.0.state.stack_high_water": None, "boots.0.state.module_time_us": None, "enforced": None},
     [], [("enforced", "the real core"), ("boots[1].stack_high_water", "the real core"),
          ("boots[1].module_time_us", "the real core")]),
    ("a key the real core's trace lacks altogether", {"boots.0.state.pmc": {"commands": [], "straps": ["0x00000000"]}},
     [], [("boots[1].pmc.mailbox_commands", "the real core")]),
    ("a boot that ended otherwise", {"boots.0.end": {"kind": "completed"}}, ["boots[1].end"], []),
    ("a fault's own words", {"boots.0.end": {"kind": "fault", "what": "the harness's words"}}, [], [],
     {"boots.0.end": {"kind": "fault", "what": "the simulation's words"}}),
    ("a tuning service on one side only", {"boots.0.state.service": {"blocks": {}, "commands": []}},
     ["boots[1].service"], [("boots[1].service.blocks", "ptsim"), ("boots[1].service.commands", "ptsim")]),
    ("the boot mode not observed", {"boots.0.boot_mode": None}, [], [("boots[1].boot_mode", "the real core")]),
    ("lines not observed", {"boots.0.messages": None}, [], [("boots[1].messages", "the real core")]),
    ("a PCD that differs", {"boots.0.state.pcds": {"0x31": True}}, ["boots[1].pcds"], []),
    ("the PEI core's own hand-off HOB", {"boots.0.state.hobs": [{"type": 1, "length": 64}]}, [], []),
    ("a service call that differs",
     {"boots.0.events": [{"seq": 1, "depth": 0, "kind": "pcd", "call": "SetBool", "token": 49}]},
     ["boots[1].events[0] (of 1 service, PCD and reset events)"], []),
]


class Compare(unittest.TestCase):
    def test_every_field_both_sides_have_and_no_other(self):
        for name, changes, differing, unseen, *simulated_changes in CASES:
            with self.subTest(name):
                simulated, real = trace(), trace()
                for run, changed in ((real, changes), (simulated, simulated_changes[0] if simulated_changes else {})):
                    for path, value in changed.items():
                        put(run, path, value)
                found_unseen = []
                found = realcore.differences(simulated, real, found_unseen)
                self.assertEqual(differing, [key for key, _, _ in found])
                self.assertEqual(sorted(unseen), sorted(found_unseen))

    def test_the_fields_not_compared_are_said_by_name(self):
        lines = realcore.unseen_notes([("enforced", "the real core"), ("boots[1].boot_mode", "the real core"),
                                       ("boots[2].boot_mode", "the real core"), ("boots[2].hobs", "the real core")], 2)
        self.assertEqual(["  not compared, the real core does not observe: enforced, boot_mode, hobs (boot 2)"], lines)


if __name__ == "__main__":
    unittest.main()
