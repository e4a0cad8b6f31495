#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Boots PlatformTuningPei under the firmware's own PEI core (QEMU, ovmf-ia32) from scenario files.

For each scenario: realcore_pack packs it into the shared memory and writes the simulated run of the
same scenario; the firmware image with the module and the harness PEIMs is built (cached per content),
or taken as it is from --firmware (a platform build with the module and the harness built in);
the variables go into a copy of the variable flash; QEMU boots, each reset ending the process and the
next boot starting with the shared memory and the variable flash kept; realcore_pack reads the record
back into ptsim's JSON trace. With --compare the two runs are compared observable by observable.
"""

import argparse
import concurrent.futures
import fcntl
import functools
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fwvol  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIRMWARE_DIR = "/usr/share/OVMF"
CODE_FLASH = "OVMF32_CODE_4M.secboot.fd"
VARS_FLASH = "OVMF32_VARS_4M.fd"
QEMU = "qemu-system-i386"
BOOT_TIMEOUT = 120          # seconds; a hang guard, far above a boot's 2-3 s
# 1: the run failed (a missing dependency, a harness failure) or the platforms differ; 2: bad input or usage.
EXIT_OK, EXIT_FAILED, EXIT_BAD_INPUT, EXIT_NOT_CONVERGED = 0, 1, 2, 3
EXCEPTION_MARK = "!!!! IA32 Exception"


class RealcoreError(Exception):
    """The run could not be made: a missing dependency, a harness failure. Not a disagreement."""


# ---- Tools and dependencies ------------------------------------------------------------------------


class Tools:
    def __init__(self, build, firmware=None, variables=None, image="release"):
        self.build = build
        self.firmware = firmware
        self.vars_template = variables or os.path.join(FIRMWARE_DIR, VARS_FLASH)
        self.image = image      # the module's build that boots: release, or debug with its messages
        self.pack = os.path.join(build, "sim", "tools", "realcore_pack", "realcore_pack")
        self.ia32 = os.path.join(build, "ia32")
        self.cache = os.path.join(build, "realcore", "images")
        self.runs = os.path.join(build, "realcore", "runs")

    def check(self):
        if shutil.which(QEMU) is None:
            raise RealcoreError(f"{QEMU} is not installed: it comes with the Debian package qemu-system-x86 "
                                "(scripts/install-deps.sh installs it)")
        for path in (self.firmware or os.path.join(FIRMWARE_DIR, CODE_FLASH), self.vars_template):
            if not os.path.exists(path):
                where = "" if self.firmware else \
                    ": it comes with the Debian package ovmf-ia32 (scripts/install-deps.sh installs it)"
                raise RealcoreError(f"{path} is missing" + where)
        if not os.access(self.pack, os.X_OK):
            raise RealcoreError(f"{self.pack} is missing: build the sim preset first (make sim)")
        if self.firmware:
            return   # the module and the harness are in the firmware already
        for f in self.layout()["files"]:
            if not os.path.exists(self.image_path(f)):
                raise RealcoreError(f"{self.image_path(f)} is missing: build the ia32 preset first (make image)")

    def image_path(self, f):
        """A harness file's image: the module's is the DEBUG one in ia32/debug/ when that build boots."""
        if f["name"] == "PlatformTuningPei" and self.image == "debug":
            return os.path.join(self.ia32, "debug", f["image"])
        return os.path.join(self.ia32, f["image"])

    @functools.cached_property
    def layout_json(self):
        return json.loads(subprocess.run([self.pack, "layout"], check=True, capture_output=True, text=True).stdout)

    def layout(self):
        """The harness's files and the shared memory's layout, as realcore_pack gives them."""
        return self.layout_json

    def module_depex(self):
        path = os.path.join(self.ia32, "package", "PlatformTuningPkg", "PlatformTuningPei", "PlatformTuningPei.depex")
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()
        return fwvol.DEPEX_TRUE


# ---- The firmware image ----------------------------------------------------------------------------


def read(path):
    with open(path, "rb") as f:
        return f.read()


def image_for(tools, placement):
    """The code flash with the harness and the module added for a placement, built once per content."""
    layout = tools.layout()
    code = read(os.path.join(FIRMWARE_DIR, CODE_FLASH))
    peims = []
    for f in layout["files"]:
        depex = tools.module_depex() if f["name"] == "PlatformTuningPei" else fwvol.DEPEX_TRUE
        peims.append((f["guid"], f["name"], read(tools.image_path(f)), depex))
    apriori = layout["apriori"][placement]
    key = hashlib.sha256()
    # fwvol.py and image_for here assemble the image: a change to either must give a new one.
    for part in [code, read(fwvol.__file__), read(os.path.abspath(__file__)), placement.encode(),
                 json.dumps(apriori).encode()]:
        key.update(part)
    for guid, name, image, depex in peims:
        key.update(guid.encode() + name.encode() + image + depex)
    os.makedirs(tools.cache, exist_ok=True)
    path = os.path.join(tools.cache, key.hexdigest()[:24] + ".fd")
    with open(path + ".lock", "w") as lock:
        # Scenarios run in parallel: the first to need an image builds it, the others wait for it.
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(path):
            image = fwvol.CodeImage(code)
            for guid, name, data, depex in peims:
                at = image.pei.free_offset()
                image.pei.append(fwvol.peim_file(guid, data, name, at, depex, polarity=image.pei.polarity))
            image.add_peims([], apriori)
            with tempfile.NamedTemporaryFile(dir=tools.cache, delete=False) as out:
                out.write(image.build())
            os.replace(out.name, path)
            prune(tools.cache, keep=path)
    return path


def given_firmware(tools, placement):
    """The firmware of --firmware, when its PEI volume dispatches the harness as the placement needs:
    every harness file and the module in the volume, APRIORI starting with the placement's list."""
    try:
        image = fwvol.CodeImage(read(tools.firmware))
    except fwvol.VolumeError as e:
        raise RealcoreError(f"{tools.firmware}: {e}")
    missing = [f["name"] for f in tools.layout()["files"] if image.pei.find(f["guid"]) is None]
    if missing:
        raise RealcoreError(f"{tools.firmware} has no {', '.join(missing)} in its PEI volume")
    wanted = tools.layout()["apriori"][placement]
    if image.apriori()[:len(wanted)] != wanted:
        raise RealcoreError(f"{tools.firmware} does not list the harness first in APRIORI as the scenario's placement "
                            f"({placement}) needs: {', '.join(wanted)}")
    return tools.firmware


def prune(cache, keep, newest=8):
    """Drops all but the newest images: every change of the module or the harness makes new ones."""
    images = sorted((os.path.join(cache, n) for n in os.listdir(cache) if n.endswith(".fd")), key=os.path.getmtime)
    for old in images[:-newest]:
        if old != keep:
            for stale in (old, old + ".lock"):
                try:
                    os.remove(stale)
                except OSError:
                    pass


# Hardware a plant can change for the real core alone: the file realcore_pack wrote, and where in it.
HARDWARE_PLANTS = {"config": ("config.bin", None), "mailbox": ("shared.bin", "hardware_offset")}


def plant_hardware(tools, work, plants):
    """Writes the bytes of the hardware plants into the packed files: config:OFFSET=VALUE a byte of the
    host bridge's configuration space, mailbox:OFFSET=VALUE a byte of the packed hardware record
    (realcore/layout/hardware.h's HARDWARE_SCENARIO)."""
    for plant in plants:
        name, rest = plant.split(":", 1)
        if name not in HARDWARE_PLANTS:
            continue
        file, base = HARDWARE_PLANTS[name]
        offset, value = (int(x, 0) for x in rest.split("="))
        with open(os.path.join(work, file), "r+b") as f:
            f.seek((tools.layout()[base] if base else 0) + offset)
            f.write(bytes([value]))


def planted(plan, plants):
    """The plan's variables with bytes that only the real core gets: NAME:OFFSET=VALUE each."""
    variables = {v["name"]: dict(v) for v in plan["variables"]}
    for plant in plants:
        name, rest = plant.split(":", 1)
        if name in HARDWARE_PLANTS:
            continue
        offset, value = (int(x, 0) for x in rest.split("="))
        data = bytearray.fromhex(variables[name]["data"])
        data[offset] = value
        variables[name]["data"] = data.hex()
    return {**plan, "variables": list(variables.values())}


def variable_flash(plan, template, path):
    variables = [(v["name"], v["vendor"], v["attributes"], bytes.fromhex(v["data"])) for v in plan["variables"]]
    with open(path, "wb") as f:
        f.write(fwvol.write_variables(read(template), variables))


# ---- Booting -----------------------------------------------------------------------------------------


def threads_for(plan, word0):
    """QEMU's threads per core in a boot whose strap word 0 in force is Word0, as the plan gives them."""
    cpu = plan["cpu"]
    return cpu["threads_per_core_smt_off"] if word0 & cpu["smt_off_strap"] else cpu["threads_per_core"]


def qemu_command(plan, code, variables, shared, serial, debug, threads, config, mailbox):
    cpu = plan["cpu"]
    model = f"qemu32,family={cpu['family']},model={cpu['model']},stepping={cpu['stepping']},level=11"
    return [QEMU, "-machine", "q35,smm=on,accel=tcg", "-m", "256", "-display", "none", "-nodefaults", "-no-reboot",
            "-cpu", model, "-smp", f"cpus={threads},sockets=1,cores=1,threads={threads}",
            "-global", "driver=cfi.pflash01,property=secure,value=on",
            "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={code}",
            "-drive", f"if=pflash,format=raw,unit=1,file={variables}",
            "-debugcon", f"file:{debug}", "-global", "isa-debugcon.iobase=0x402",
            "-serial", f"file:{serial}",
            "-device", "isa-debug-exit,iobase=0xf4,iosize=0x01",
            "-object", f"memory-backend-file,id=shared,mem-path={shared},size={os.path.getsize(shared)},share=on",
            "-device", "ivshmem-plain,memdev=shared,bus=pcie.0,addr=03.0",
            # The host bridge's configuration space at the module's ECAM, and the mailbox's page.
            "-object", f"memory-backend-file,id=config,mem-path={config},size={os.path.getsize(config)},share=on",
            "-device", "ivshmem-plain,memdev=config,bus=pcie.0,addr=04.0",
            "-object", f"memory-backend-file,id=mailbox,mem-path={mailbox},size={os.path.getsize(mailbox)},share=on",
            "-device", "ivshmem-plain,memdev=mailbox,bus=pcie.0,addr=05.0"]


def exception_report(serial):
    """The CPU exception the firmware printed on the serial port, with the image base it names."""
    try:
        text = read(serial).decode("latin-1")
    except OSError:
        return None
    at = text.find(EXCEPTION_MARK)
    if at < 0:
        return None
    lines = [line.strip() for line in text[at:].splitlines() if line.strip()]
    first = lines[0]
    base = next((m.group(1) for line in lines for m in [re.search(r"ImageBase=([0-9A-Fa-f]+)", line)] if m), None)
    eip = next((m.group(1) for line in lines for m in [re.search(r"EIP\s*-\s*([0-9A-Fa-f]+)", line)] if m), None)
    return (first.strip("! ") + (f"; EIP 0x{int(eip, 16):08X}" if eip else "") +
            (f"; image base 0x{int(base, 16):08X}" if base else ""))


def exit_status_text(status, exit_codes):
    """QEMU's exit status, and the harness's code when the status is one the debug-exit port gives."""
    names = {code: name for name, code in exit_codes.items()}
    code = status >> 1
    if status > 0 and status & 1 and code in names:
        return f"QEMU exited with status {status}: the harness's exit code 0x{code:02X}, {names[code]}"
    return f"QEMU exited with status {status}"


def boot_once(command, serial, log, exit_codes):
    """Runs one boot; returns how the host saw it end, for when the harness did not end it."""
    start = time.monotonic()
    with open(log, "wb") as errors, \
            subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors) as qemu:
        while qemu.poll() is None:
            time.sleep(0.05)
            report = exception_report(serial)
            if report is not None:
                # The firmware's exception handler waits forever after printing.
                time.sleep(0.2)
                qemu.kill()
                qemu.wait()
                return exception_report(serial) or report
            if time.monotonic() - start > BOOT_TIMEOUT:
                qemu.kill()
                qemu.wait()
                return f"no end of boot within {BOOT_TIMEOUT} s"
    said = read(log).decode(errors="replace").strip()
    return exit_status_text(qemu.returncode, exit_codes) + (f"; QEMU said: {said}" if said else "")


def word_at(shared, offset):
    with open(shared, "rb") as f:
        f.seek(offset)
        return struct.unpack("<I", f.read(4))[0]


def boot_end(tools, shared, index):
    """How the harness recorded boot Index's end: (open | completed | reset, the reset type)."""
    layout = tools.layout()
    record = layout["boot_offset"] + index * layout["boot_size"]
    names = {code: name for name, code in layout["boot_ends"].items()}
    return (names.get(word_at(shared, record + layout["boot_end_offset"]), "open"),
            word_at(shared, record + layout["boot_reset_type_offset"]))


RESET_SHUTDOWN = 2   # EfiResetShutdown: the platform is off, no boot follows


def boot_all(tools, plan, work):
    """Boots until a boot completes, shuts the platform down or does not end, at most plan['boots'] times."""
    code = given_firmware(tools, plan["placement"]) if tools.firmware else image_for(tools, plan["placement"])
    variables = os.path.join(work, "vars.fd")
    variable_flash(plan, tools.vars_template, variables)
    shared = os.path.join(work, "shared.bin")
    config = os.path.join(work, "config.bin")
    mailbox = os.path.join(work, "mailbox.bin")
    if not os.path.exists(mailbox):
        with open(mailbox, "wb") as f:
            f.write(bytes(tools.layout()["mailbox_page_size"]))
    word0 = plan["straps"][0]
    times = []
    for index in range(plan["boots"]):
        serial = os.path.join(work, f"boot-{index + 1}.serial")
        command = qemu_command(plan, code, variables, shared, serial, os.path.join(work, f"boot-{index + 1}.debug"),
                               threads_for(plan, word0), config, mailbox)
        start = time.monotonic()
        seen = boot_once(command, serial, os.path.join(work, f"boot-{index + 1}.qemu"), tools.layout()["exit_codes"])
        times.append(time.monotonic() - start)
        end, reset_type = boot_end(tools, shared, index)
        if end == "open":
            with open(os.path.join(work, f"boot-{index + 1}.end"), "w") as f:
                f.write(seen)
            break
        # A fault ends the run, as a shutdown does: the simulated platform boots no further either.
        if end in ("completed", "fault") or reset_type == RESET_SHUTDOWN:
            break
        word0 = word_at(shared, tools.layout()["next_straps_offset"])
    return times


# ---- One scenario ------------------------------------------------------------------------------------


def run(tools, scenario, boots, plants=()):
    """Both runs of a scenario: ptsim's trace, the real core's, the plan, the work directory, the boot times
    and the harness's diagnostics."""
    os.makedirs(tools.runs, exist_ok=True)
    work = tempfile.mkdtemp(prefix=os.path.splitext(os.path.basename(scenario))[0] + "-", dir=tools.runs)
    packed = subprocess.run([tools.pack, "pack", scenario, work, "--boots", str(boots), "--image", tools.image],
                            capture_output=True, text=True)
    if packed.returncode != 0:
        shutil.rmtree(work, ignore_errors=True)
        raise ValueError(packed.stderr.strip() or f"realcore_pack failed with status {packed.returncode}")
    with open(os.path.join(work, "plan.json")) as f:
        plan = json.load(f)
    if plants:
        plan = planted(plan, plants)
        plant_hardware(tools, work, plants)
    times = boot_all(tools, plan, work)
    unpacked = subprocess.run([tools.pack, "unpack", scenario, work, "--boots", str(boots), "--image", tools.image],
                              capture_output=True, text=True)
    if unpacked.returncode != 0:
        raise RealcoreError(f"reading back {work}: {unpacked.stderr.strip()}")
    real = json.loads(unpacked.stdout)
    with open(os.path.join(work, "ptsim.json")) as f:
        simulated = json.load(f)
    with open(os.path.join(work, "diagnostics.json")) as f:
        diagnostics = json.load(f)
    problems = [f"boot {b['index']}: {p}"
                for b in diagnostics["boots"] for p in b["problems"] + setup_problems(plan, b)]
    if problems:
        raise RealcoreError(f"the harness's setup failed ({work}):\n  " + "\n  ".join(problems))
    return simulated, real, plan, work, times, diagnostics


def image_named(diagnostics, index, base):
    """Which image a fault's image base is: a harness PEIM's, or another's (the module's or the firmware's)."""
    boot = next((b for b in diagnostics["boots"] if b["index"] == index), None)
    if boot is None or base is None:
        return None
    names = {int(boot["platform_image"], 16): "RealcorePlatformPei"}
    for segment, image in enumerate(boot["segment_images"], 1):
        names[int(image, 16)] = f"RealcoreSegment{segment}Pei"
    control = int(boot["module_control_interface"], 16)
    if base in names:
        return names[base]
    # The module's control PPI lies in its image, a few KiB from the image's start.
    if 0 < control - base < 0x10000:
        return "PlatformTuningPei"
    return "not a harness PEIM (the module's or the firmware's)"


def fault_notes(real, diagnostics):
    notes = []
    for boot in real["boots"]:
        if boot["end"]["kind"] != "fault":
            continue
        what = boot["end"]["what"]
        found = re.search(r"image base (0x[0-9A-F]+)", what)
        named = image_named(diagnostics, boot["index"], int(found.group(1), 16) if found else None)
        notes.append(f"  boot {boot['index']} fault: {what}" + (f" ({named})" if named else ""))
    return notes


def setup_problems(plan, boot):
    """What the boot shows of the harness's setup that is not what the plan asked for."""
    problems = []
    if boot["memory_before_module"] != (plan["placement"] == "after-memory"):
        problems.append(f"the module was not dispatched {'after' if plan['placement'] == 'after-memory' else 'before'} "
                        "permanent memory")
    if not boot["variables"]:
        return problems   # the boot ended before the firmware's variable PPI was there
    # The firmware's own variable PEIM must find each variable as the host wrote it, and no other.
    written = {v["name"]: v for v in plan["variables"]}
    for name, seen in boot["variables"].items():
        if name not in written:
            if seen["status"] != "EFI_NOT_FOUND":
                problems.append(f"the firmware's variable PEIM finds \"{name}\", which the host did not write")
            continue
        size, attributes = len(written[name]["data"]) // 2, written[name]["attributes"]
        expected = "EFI_BUFFER_TOO_SMALL" if size else "EFI_INVALID_PARAMETER"
        if (seen["status"], seen["size"], seen["attributes"]) != (expected, size, attributes):
            problems.append(f"the firmware's variable PEIM answers \"{name}\" with {seen['status']}, "
                            f"{seen['size']} bytes, "
                            f"attributes {seen['attributes']}; the host wrote {size} bytes, attributes {attributes}")
    return problems


# ---- Comparison ----------------------------------------------------------------------------------------

# Events both platforms record, compared in order without their sequence numbers and nesting depth (the
# real core's harness cannot see the module's callbacks nest).
COMPARED_EVENTS = ("service", "pcd", "reset")
HOB_TYPE_HANDOFF = 1
# The objects whose keys are fields of their own; any other key is one field, compared whole. A boot's
# events and lines are compared on their own, below; its index is where it stands.
FIELD_GROUPS = ("state", "state.pmc", "state.policy", "state.policy.core_thread_control", "state.service")
NOT_FIELDS = ("index", "events", "messages")


def compact(value):
    return json.dumps(value, separators=(",", ":"))


def fields(value, path=""):
    """The fields of a boot (or of a run without its boots), by key path; a boot's state's keys are
    named without the state's own."""
    found = {}
    for key, v in value.items():
        here = f"{path}.{key}" if path else key
        name = here.removeprefix("state.")
        if here in NOT_FIELDS or (not path and key == "boots"):
            continue
        if here == "end":
            # How the boot ended, with the keys of its kind; a fault's words are each platform's own (the
            # harness's, or what the host saw of a boot that died).
            found[here] = {k: e for k, e in v.items() if k != "what"}
        elif here in FIELD_GROUPS and isinstance(v, dict):
            found.update(fields(v, here))
        else:
            found[name] = v
    if found.get("hobs") is not None:
        # The hand-off HOB heads each PEI core's own list; the HOBs after it are the module's.
        found["hobs"] = [h for h in found["hobs"] if h["type"] != HOB_TYPE_HANDOFF]
    return found


def compare_fields(prefix, simulated, real, out, unseen):
    """Compares every field both sides have; a field one side lacks (absent or null) goes to unseen as
    (key, the side that lacks it), never counted as agreement."""
    sf, rf = fields(simulated), fields(real)
    for key in list(sf) + [k for k in rf if k not in sf]:
        sv, rv = sf.get(key), rf.get(key)
        if sv is None and rv is None:
            continue
        if sv is None or rv is None:
            unseen.append((prefix + key, "ptsim" if sv is None else "the real core"))
        elif sv != rv:
            out.append((prefix + key, sv, rv))


def events(boot):
    return [{k: v for k, v in e.items() if k not in ("seq", "depth")}
            for e in boot["events"] if e["kind"] in COMPARED_EVENTS]


def differences(simulated, real, unseen=None):
    """Every field on which the runs differ, as (key, ptsim's value, the real core's value); the fields
    only one side has go to unseen."""
    out, unseen = [], [] if unseen is None else unseen
    compare_fields("", simulated, real, out, unseen)
    if len(simulated["boots"]) != len(real["boots"]):
        out.append(("boots", len(simulated["boots"]), len(real["boots"])))
    for s, r in zip(simulated["boots"], real["boots"]):
        prefix = f"boots[{s['index']}]."
        compare_fields(prefix, s, r, out, unseen)
        # Without a tuning service its object is empty: a service on one side only is a difference, not
        # keys the other side lacks.
        ss, rs = s["state"].get("service"), r["state"].get("service")
        if isinstance(ss, dict) and isinstance(rs, dict) and bool(ss) != bool(rs):
            out.append((prefix + "service", ss, rs))
        # The DEBUG module's lines, as the platform's handlers print them, line for line.
        sm, rm = s.get("messages"), r.get("messages")
        if sm is None or rm is None:
            unseen.append((prefix + "messages", "ptsim" if sm is None else "the real core"))
            sm, rm = [], []
        for i, (a, b) in enumerate(zip(sm, rm)):
            if a != b:
                out.append((prefix + f"messages[{i}] (of {len(sm)} lines)", a, b))
                break
        else:
            if len(sm) != len(rm):
                i = min(len(sm), len(rm))
                out.append((prefix + "messages", f"{len(sm)} lines, next {compact(sm[i]) if i < len(sm) else 'none'}",
                            f"{len(rm)} lines, next {compact(rm[i]) if i < len(rm) else 'none'}"))
        se, re_ = events(s), events(r)
        for i, (a, b) in enumerate(zip(se, re_)):
            if a != b:
                out.append((prefix + f"events[{i}] (of {len(se)} service, PCD and reset events)", a, b))
                break
        else:
            if len(se) != len(re_):
                i = min(len(se), len(re_))
                out.append((prefix + "events (service, PCD and reset)",
                            f"{len(se)}, next {compact(se[i]) if i < len(se) else 'none'}",
                            f"{len(re_)}, next {compact(re_[i]) if i < len(re_) else 'none'}"))
    return out


def timer_differences(simulated, diagnostics):
    """With the ACPI timer stopped from its first reading, the module's readings of it in each boot:
    those of its waits on ptsim, those the harness presented on the real core."""
    out = []
    for s, d in zip(simulated["boots"], diagnostics["boots"]):
        if "timer_reads" in d:
            reads = sum(e["reads"] for e in s["events"] if e["kind"] == "wait")
            if reads != d["timer_reads"]:
                out.append((f"boots[{s['index']}].timer.reads", reads, d["timer_reads"]))
    return out


# ---- Command line --------------------------------------------------------------------------------------


def unseen_notes(unseen, boots):
    """The fields only one side has, a line per side: by name when no boot has them, else boot by boot."""
    lines = []
    for side in ("the real core", "ptsim"):
        keys = [k for k, s in unseen if s == side]
        named = {}
        for key in keys:
            found = re.match(r"boots\[(\d+)\]\.(.*)", key)
            field, boot = (found.group(2), int(found.group(1))) if found else (key, None)
            named.setdefault(field, []).append(boot)
        parts = []
        for field, at in named.items():
            every = at == [None] or sorted(at) == list(range(1, boots + 1))
            parts.append(field if every else f"{field} (boot {', '.join(str(b) for b in at)})")
        if parts:
            lines.append(f"  not compared, {side} does not observe: {', '.join(parts)}")
    return lines


def record_of(tools, work, diagnostics):
    """What the harness recorded of each boot that follows from the module's accesses alone: the boot's
    log, and the mailbox's part of the record without the count of traps (the PMC's status polls, which
    the busy time in host time makes)."""
    layout = tools.layout()
    shared = read(os.path.join(work, "shared.bin"))
    boots = []
    for boot in diagnostics["boots"]:
        base = layout["boot_offset"] + (boot["index"] - 1) * layout["boot_size"]
        used = struct.unpack_from("<I", shared, base + layout["boot_log_used_offset"])[0]
        start = base + layout["boot_log_offset"]
        boots.append((shared[start:start + used], {k: v for k, v in boot["mailbox"].items() if k != "traps"}))
    return boots


def repeated(tools, args, scenario, first):
    """Boots the scenario again, args.repeat times in all; the record must be the same byte for byte each
    time. Returns the text of the first repeat that differs, or None."""
    for attempt in range(2, args.repeat + 1):
        _, _, _, work, _, diagnostics = run(tools, scenario, args.boots, args.plant)
        again = record_of(tools, work, diagnostics)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        if again != first:
            boots = [str(i + 1) for i in range(max(len(first), len(again)))
                     if i >= len(first) or i >= len(again) or first[i] != again[i]]
            return f"boot {', '.join(boots)} recorded otherwise in run {attempt} of {args.repeat}"
    return None


def one(tools, args, scenario):
    """Runs one scenario; returns (exit status, text to print)."""
    try:
        simulated, real, plan, work, times, diagnostics = run(tools, scenario, args.boots, args.plant)
        unrepeated = repeated(tools, args, scenario, record_of(tools, work, diagnostics)) if args.repeat > 1 else None
    except ValueError as e:
        return EXIT_BAD_INPUT, f"{scenario}: {e}"
    except RealcoreError as e:
        return EXIT_FAILED, f"{scenario}: realcore: {e}"
    except (OSError, subprocess.SubprocessError, fwvol.VolumeError, json.JSONDecodeError) as e:
        return EXIT_FAILED, f"{scenario}: realcore: internal failure: {e}"
    if unrepeated:
        return EXIT_FAILED, f"{scenario}: realcore: not deterministic: {unrepeated}; records in {work}"
    notes = [f"  note: {n}" for n in plan["notes"]] if args.verbose else []
    faults = fault_notes(real, diagnostics)
    if not args.compare:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        print("\n".join(notes + faults), file=sys.stderr) if notes or faults else None
        return (EXIT_OK if real["converged"] else EXIT_NOT_CONVERGED), json.dumps(real, indent=2)
    unseen = []
    found = differences(simulated, real, unseen) + timer_differences(simulated, diagnostics)
    head = (f"{scenario}: {plan['placement']}, {tools.image}, {len(real['boots'])} boot(s) "
            f"({', '.join(f'{t:.1f} s' for t in times)})")
    # What the real platform presents instead of the scenario's, to both sides: always said, for the
    # comparison holds for the presented hardware, not the file's.
    notes = [f"  substituted: {n}" for n in plan["notes"]] + unseen_notes(unseen, len(real["boots"]))
    if not found or args.plant:
        # A planted difference is expected: its records are of no use afterwards.
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if not found:
        return EXIT_OK, "\n".join([f"agree  {head}"] + notes + faults)
    body = [f"  {key}: ptsim {compact(sv)}, real core {compact(rv)}" for key, sv, rv in found]
    kept = f"; records in {work}" if os.path.isdir(work) else ""
    return EXIT_FAILED, "\n".join([f"DIFFER {head}{kept}"] + notes + faults + body)


def prepare(tools):
    """Builds the image of every placement, side by side: the compression holds no interpreter lock."""
    with concurrent.futures.ThreadPoolExecutor() as pool:
        list(pool.map(lambda placement: image_for(tools, placement), tools.layout()["apriori"]))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenarios", nargs="*", metavar="SCENARIO.toml")
    parser.add_argument("--compare", action="store_true", help="run ptsim too and print every difference")
    parser.add_argument("--boots", type=int, default=4, help="at most this many boots (default 4)")
    parser.add_argument("--image", choices=("release", "debug"), default="release",
                        help="the module's build that boots (default release); debug records its messages too")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build tree (default build/)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count(), help="scenarios booted at once")
    parser.add_argument("--keep", action="store_true", help="keep every run's records under build/realcore/runs/")
    parser.add_argument("--prepare", action="store_true", help="check the dependencies and build the firmware images")
    parser.add_argument("--firmware", metavar="FILE",
                        help="boot this code flash, a platform build with the module and the harness PEIMs in its "
                             "PEI volume, instead of the installed firmware with them added")
    parser.add_argument("--vars", metavar="FILE", help="the variable-store template the variables are written into "
                        f"(default {FIRMWARE_DIR}/{VARS_FLASH}; give the one built with --firmware's image)")
    parser.add_argument("--verbose", action="store_true",
                        help="without --compare, also say what hardware was presented differently "
                             "(--compare always says)")
    parser.add_argument("--repeat", type=int, default=1, metavar="N",
                        help="boot each scenario N times: the harness's record of every boot (its log, the "
                             "mailbox's record) must be the same each time")
    parser.add_argument("--plant", action="append", default=[], metavar="VARIABLE:OFFSET=BYTE",
                        help="write a byte of a variable into the real core's variable store only, "
                             "to see the comparison catch it; config:OFFSET=BYTE writes one of the host "
                             "bridge's configuration space, mailbox:OFFSET=BYTE one of the packed mailbox and "
                             "PMC settings")
    args = parser.parse_args(argv)
    if not args.scenarios and not args.prepare:
        parser.error("give scenario files, or --prepare")

    if args.prepare and args.firmware:
        parser.error("--prepare builds the images that --firmware replaces: give one of them")
    tools = Tools(os.path.abspath(args.build), args.firmware and os.path.abspath(args.firmware),
                  args.vars and os.path.abspath(args.vars), args.image)
    try:
        tools.check()
        if args.prepare:
            start = time.monotonic()
            prepare(tools)
            print(f"realcore: firmware images ready in {tools.cache} ({time.monotonic() - start:.1f} s)")
    except (RealcoreError, subprocess.CalledProcessError, fwvol.VolumeError) as e:
        print(f"realcore: {e}", file=sys.stderr)
        return EXIT_FAILED

    statuses = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for status, text in pool.map(lambda s: one(tools, args, s), args.scenarios):
            print(text, flush=True)
            statuses.append(status)
    # A failure or a difference outranks bad input, which outranks a run that did not converge.
    for status in (EXIT_FAILED, EXIT_BAD_INPUT, EXIT_NOT_CONVERGED):
        if status in statuses:
            return status
    return EXIT_OK


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    sys.exit(main())
