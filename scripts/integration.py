#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The integration guide's recipe carried out on the reference platform, built from Debian's source.

Takes the source package of exactly the installed ovmf-ia32 (through a private apt configuration with
a deb-src copy of the machine's own sources), checks it against the checksums its .dsc lists, unpacks
it once per version under build/integration/, builds its BaseTools, then builds the IA32 platform
twice per build target (DEBUG and RELEASE):
- the platform with the package added by the guide's own DSC and FDF lines and rule, nothing else:
  the module's FFS file must hold exactly one PE32 section, the package's image for that target byte
  for byte, and the package's map beside it; booted to the boot manager's shell, the DEBUG firmware's
  debug port must show the module loaded and no ASSERT;
- the same with the real-core harness's PEIMs added as binary modules the same way (the module's file
  checked again), booted by the real-core runner (scripts/realcore.py --firmware), which compares
  scenarios with ptsim.
Every step says what it needs; a failed build prints the build's own last lines.
"""

import argparse
import glob
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fwvol  # noqa: E402

FIRMWARE_PACKAGE = "ovmf-ia32"
PLATFORM_DSC = "OvmfPkg/OvmfPkgIa32.dsc"
PLATFORM_OUTPUT = "Build/OvmfIa32"
TOOLCHAIN = "GCC5"
TARGETS = ("DEBUG", "RELEASE")
# Debian's flags for this firmware (debian/rules) less the features the module does not need, which
# keeps the build short: secure boot, TPM 2, HTTP boot, IPv6 and TLS are left out. SMM stays, as it is
# what makes the platform's PEI phase install the variable PPI.
PLATFORM_FLAGS = ("-DFD_SIZE_4MB", "-DSMM_REQUIRE=TRUE")
PACKAGE = "PlatformTuningPkg"
MODULE = "PlatformTuningPei"
MODULE_INF = PACKAGE + "/PlatformTuningPei/PlatformTuningPei.inf"
# A line of the guide naming one of the module's INFs (one per image; the guide's !if picks one).
MODULE_INF_LINE = re.compile(re.escape(PACKAGE + "/" + MODULE + "/") + r"\w+\.inf")
HARNESS = "RealcoreHarnessPkg"
SHELL_MARK = "Shell>"
BOOT_TIMEOUT = 180          # seconds, to the shell under TCG: far above the 7-10 s it takes
BUILD_LINES = 40            # of a failed build's output
FFS_ATTRIB_LARGE_FILE = 0x01   # the file's size in the 32 bits behind its header's 24
# Scenarios compared on each harness firmware: the default and others that take the module through its
# main paths (a warm and a cold strap change, the stored clock, an S3 resume, no tuning service, a late
# trigger). Each dispatches the module after memory, as the platform built here does.
SCENARIOS = ("default", "smt-off-warm", "service-cold-reset", "preboot-clock-data", "s3-resume",
             "no-tuning-service", "extra-trigger-late")


class Failure(Exception):
    pass


def say(text):
    print("integration: " + text, flush=True)


def run(command, log=None, cwd=None, env=None, what=None):
    """Runs a command; on failure raises with its last lines (from the log when one was written)."""
    if log is None:
        done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
        output = done.stdout + done.stderr
    else:
        with open(log, "w") as out:
            done = subprocess.run(command, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT, text=True)
        with open(log, errors="replace") as f:
            output = f.read()
    if done.returncode != 0:
        tail = "\n".join(output.rstrip().splitlines()[-BUILD_LINES:])
        whole = "; whole output in " + log if log else ""
        raise Failure("%s failed (status %d)%s:\n%s" % (what or " ".join(command[:3]), done.returncode, whole, tail))
    return output


# ---- The source package ---------------------------------------------------------------------------


def installed_firmware():
    """(source package, version) of the installed ovmf-ia32."""
    try:
        out = run(["dpkg-query", "-W", "-f", "${source:Package} ${source:Version}", FIRMWARE_PACKAGE]).split()
    except Failure:
        raise Failure("%s is not installed (scripts/install-deps.sh installs it)" % FIRMWARE_PACKAGE)
    return out[0], out[1]


def private_apt(work):
    """apt options for a private configuration: the machine's sources as deb-src, lists kept here."""
    etc = os.path.join(work, "apt", "sources.list.d")
    lists = os.path.join(work, "apt", "lists")
    os.makedirs(os.path.join(lists, "partial"), exist_ok=True)
    os.makedirs(etc, exist_ok=True)
    found = 0
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            text = f.read()
        if re.search(r"^Types:.*\bdeb\b", text, re.M):
            found += 1
            with open(os.path.join(etc, os.path.basename(path)), "w") as f:
                f.write(re.sub(r"^Types:.*$", "Types: deb-src", text, flags=re.M))
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if os.path.exists(path):
            with open(path) as f:
                lines = [re.sub(r"^deb(\s)", r"deb-src\1", line) for line in f if re.match(r"^deb\s", line)]
            if lines:
                found += 1
                with open(os.path.join(etc, os.path.basename(path) + ".list"), "w") as f:
                    f.writelines(lines)
    if not found:
        raise Failure("the machine's apt sources list no Debian archive to take the source package from")
    return ["-o", "Dir::Etc::SourceParts=" + etc, "-o", "Dir::Etc::SourceList=/dev/null",
            "-o", "Dir::State::Lists=" + lists]


def dsc_files(dsc):
    """{file: (size, sha256)} from the Checksums-Sha256 field of a .dsc."""
    with open(dsc, errors="replace") as f:
        text = f.read()
    field = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", text, re.M)
    if field is None:
        raise Failure("%s lists no Checksums-Sha256" % dsc)
    files = {}
    for line in field.group(1).splitlines():
        digest, size, name = line.split()
        files[name] = (int(size), digest)
    return files


def check_checksums(directory, dsc):
    for name, (size, digest) in dsc_files(dsc).items():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            raise Failure("the source package lacks %s, which its .dsc lists" % name)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != size or hashlib.sha256(data).hexdigest() != digest:
            raise Failure("%s is not the file the source package's .dsc lists (size or SHA-256 differs)" % name)


def shell_patches(tree):
    """The source package's patches that make the shell depend on secure boot (the library they add is
    built only with secure boot on); a build without secure boot must take them back out."""
    series = os.path.join(tree, "debian", "patches", "series")
    out = []
    with open(series) as f:
        names = [line.split("#", 1)[0].strip() for line in f]
    for name in filter(None, names):
        with open(os.path.join(tree, "debian", "patches", name), errors="replace") as f:
            text = f.read()
        if "b/ShellPkg/Application/Shell/Shell.inf" in text and "SecureBootVariableLib" in text:
            out.append(name)
    return out


def source_tree(work):
    """The unpacked source of the installed firmware's version, fetched and unpacked once per version."""
    source, version = installed_firmware()
    tree = os.path.join(work, "%s-%s" % (source, version))
    stamp = os.path.join(tree, ".unpacked")
    if os.path.exists(stamp):
        say("source: %s %s, cached in %s" % (source, version, tree))
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    download = os.path.join(work, "download", version)
    os.makedirs(download, exist_ok=True)
    apt = private_apt(work)
    say("source: fetching %s %s (apt-get with a private deb-src configuration)" % (source, version))
    run(["apt-get"] + apt + ["update"], what="apt-get update (private deb-src lists)")
    run(["apt-get"] + apt + ["source", "--download-only", "%s=%s" % (source, version)], cwd=download,
        what="apt-get source --download-only %s=%s" % (source, version))
    upstream = version.split(":")[-1]
    dsc = os.path.join(download, "%s_%s.dsc" % (source, upstream))
    check_checksums(download, dsc)
    say("source: checksums of %s agree; unpacking with the package's patches" % os.path.basename(dsc))
    # dpkg-source applies debian/patches/series in order. The checksums were checked above; its own
    # check (--no-check leaves it out) would also want the .dsc's signature, which apt has vouched for.
    run(["dpkg-source", "--no-check", "-x", dsc, tree], what="dpkg-source -x (from dpkg-dev)")
    for name in reversed(shell_patches(tree)):
        say("source: taking back %s (it needs secure boot, which this build leaves out)" % name)
        run(["patch", "-R", "-p1", "-s", "-i", os.path.join("debian", "patches", name)], cwd=tree,
            what="patch -R " + name)
    for name in (PLATFORM_DSC, PLATFORM_DSC[:-4] + ".fdf"):
        shutil.copyfile(os.path.join(tree, name), os.path.join(tree, name + ".pristine"))
    with open(stamp, "w") as f:
        f.write(version + "\n")
    return tree


def edk_env(tree, packages):
    env = dict(os.environ)
    for key in ("WORKSPACE", "EDK_TOOLS_PATH", "CONF_PATH", "PACKAGES_PATH"):
        env.pop(key, None)
    env["PYTHON_COMMAND"] = "/usr/bin/python3"
    env["PTP_PACKAGES_PATH"] = tree + ":" + packages
    return env


def edk_shell(tree, env, command, log, what):
    # The setup script reads the positional arguments of the shell that sources it (there are none
    # here) and does not run under `set -u`.
    script = ". ./edksetup.sh >/dev/null && export PACKAGES_PATH=$PTP_PACKAGES_PATH && " + command
    return run(["bash", "-c", script], log=log, cwd=tree, env=env, what=what)


def base_tools(tree, env, jobs, logs):
    stamp = os.path.join(tree, ".basetools")
    if os.path.exists(stamp):
        return
    start = time.monotonic()
    edk_shell(tree, env, "make -C BaseTools -j%d" % jobs, os.path.join(logs, "basetools.log"),
              "BaseTools (gcc, g++, make, uuid-dev)")
    open(stamp, "w").close()
    say("BaseTools built (%.0f s)" % (time.monotonic() - start))


# ---- The guide's lines, applied ----------------------------------------------------------------------


def guide_blocks(guide):
    """The guide's build lines: {'dsc' | 'fdf': [(section header, [lines])]} from its code blocks
    tagged dsc or fdf, each starting with the header of the section its lines go into."""
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    out = {"dsc": [], "fdf": []}
    for kind, body in re.findall(r"^```(dsc|fdf)\n(.*?)^```", text, re.M | re.S):
        lines = body.rstrip("\n").split("\n")
        if not re.fullmatch(r"\[[^\]]+\]", lines[0].strip()):
            raise Failure("a %s block of the guide does not start with a section header: %s" % (kind, lines[0]))
        out[kind].append((lines[0].strip(), lines[1:]))
    if not out["dsc"] or not out["fdf"]:
        raise Failure("the guide has no DSC or no FDF block (code blocks tagged dsc and fdf)")
    return out


def section_end(lines, header):
    """Index after the last line of the section headed Header (case-insensitive), or None."""
    start = next((i for i, l in enumerate(lines) if l.strip().lower() == header.lower()), None)
    if start is None:
        return None
    end = next((i for i in range(start + 1, len(lines)) if lines[i].lstrip().startswith("[")), len(lines))
    while end > start + 1 and (not lines[end - 1].strip() or lines[end - 1].lstrip().startswith("#")):
        end -= 1
    return end


def apply_blocks(text, blocks, swap=None):
    """Adds each block's lines at the end of its section; a section the file lacks (a rule) goes in
    whole before the file's first rule. Swap maps an added line to the lines that replace it."""
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = text.split(newline)
    for header, body in blocks:
        added = []
        for line in body:
            added.extend(swap(line) if swap else [line])
        end = section_end(lines, header)
        if end is None:
            first_rule = next((i for i, l in enumerate(lines) if l.strip().lower().startswith("[rule.")), len(lines))
            lines[first_rule:first_rule] = [header] + added + [""]
        else:
            lines[end:end] = added
    return newline.join(lines)


def add_apriori(text, infs):
    """Lists the INFs first in the PEI APRIORI file of the FDF."""
    m = re.search(r"APRIORI PEI \{\r?\n", text)
    if m is None:
        raise Failure("the platform FDF has no APRIORI PEI list")
    newline = "\r\n" if "\r\n" in text else "\n"
    return text[:m.end()] + "".join("  INF  RuleOverride = BINARY %s%s" % (i, newline) for i in infs) + text[m.end():]


def harness_package(packages, layout, build):
    """Writes the harness's PEIMs as a package of binary modules; {file GUID: INF path}."""
    root = os.path.join(packages, HARNESS)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    with open(os.path.join(root, HARNESS + ".dec"), "w") as f:
        f.write("# SPDX-License-Identifier: BSD-2-Clause-Patent\n[Defines]\n  DEC_SPECIFICATION = 0x00010005\n"
                "  PACKAGE_NAME = %s\n  PACKAGE_GUID = 6F0E2C52-8B7A-4C3E-9D15-3A4B7E90C1D2\n"
                "  PACKAGE_VERSION = 1.0\n" % HARNESS)
    infs = {}
    for f in layout["files"]:
        if f["name"] == "PlatformTuningPei":
            infs[f["guid"]] = MODULE_INF
            continue
        directory = os.path.join(root, f["name"])
        os.makedirs(directory)
        shutil.copyfile(os.path.join(build, "ia32", f["image"]), os.path.join(directory, f["name"] + ".efi"))
        with open(os.path.join(directory, f["name"] + ".depex"), "wb") as out:
            out.write(fwvol.DEPEX_TRUE)
        with open(os.path.join(directory, f["name"] + ".inf"), "w") as out:
            out.write("# SPDX-License-Identifier: BSD-2-Clause-Patent\n[Defines]\n  INF_VERSION = 0x00010005\n"
                      "  BASE_NAME = %s\n  FILE_GUID = %s\n  MODULE_TYPE = PEIM\n  VERSION_STRING = 1.0\n\n"
                      "[Packages]\n  MdePkg/MdePkg.dec\n\n[Binaries.IA32]\n  PE32|%s.efi|*\n"
                      "  PEI_DEPEX|%s.depex|*\n" % (f["name"], f["guid"], f["name"], f["name"]))
        infs[f["guid"]] = "%s/%s/%s.inf" % (HARNESS, f["name"], f["name"])
    return infs


def write_platform(tree, blocks, harness=None):
    """The platform's DSC and FDF: the pristine files with the guide's lines, and with the harness the
    same lines again for each harness PEIM around the module's, in the harness's volume order."""
    layout, infs = harness if harness else (None, None)

    def each_file(line):
        # The module's line stays as the guide writes it (under the guide's !if, each branch's INF);
        # each harness PEIM gets a copy of it, in both branches.
        m = MODULE_INF_LINE.search(line) if harness else None
        if m is None:
            return [line]
        return [line.replace(m.group(), infs[f["guid"]]) if infs[f["guid"]] != MODULE_INF else line
                for f in layout["files"]]

    for name, kind in ((PLATFORM_DSC, "dsc"), (PLATFORM_DSC[:-4] + ".fdf", "fdf")):
        with open(os.path.join(tree, name + ".pristine"), newline="") as f:
            text = f.read()
        text = apply_blocks(text, blocks[kind], each_file)
        if harness and kind == "fdf":
            text = add_apriori(text, [infs[g] for g in layout["apriori"]["after-memory"]])
        with open(os.path.join(tree, name), "w", newline="") as f:
            f.write(text)


def build_platform(tree, env, target, jobs, logs, variant, file_guid):
    start = time.monotonic()
    # The module's file is made afresh, so that what check_module_file finds comes from this build.
    output = os.path.join(tree, PLATFORM_OUTPUT, "%s_%s" % (target, TOOLCHAIN))
    for old in glob.glob(os.path.join(output, "FV", "Ffs", file_guid + "*")):
        shutil.rmtree(old)
    flags = " ".join(PLATFORM_FLAGS)
    command = "build -a IA32 -t %s -p %s -b %s -n %d %s" % (TOOLCHAIN, PLATFORM_DSC, target, jobs, flags)
    log = os.path.join(logs, "build-%s-%s.log" % (target, variant))
    edk_shell(tree, env, command, log,
              "the %s build of the platform with the %s (nasm, acpica-tools)" % (target, variant))
    fv = os.path.join(tree, PLATFORM_OUTPUT, "%s_%s" % (target, TOOLCHAIN), "FV")
    out = os.path.join(os.path.dirname(logs), "firmware", "%s-%s" % (target, variant))
    os.makedirs(out, exist_ok=True)
    for name in ("OVMF_CODE.fd", "OVMF_VARS.fd"):
        shutil.copyfile(os.path.join(fv, name), os.path.join(out, name))
    say("%s with the %s built (%.0f s): %s" % (target, variant, time.monotonic() - start, out))
    return os.path.join(out, "OVMF_CODE.fd"), os.path.join(out, "OVMF_VARS.fd")


# ---- Boots -----------------------------------------------------------------------------------------------


def check_volume(code, guids):
    """The PEI volume of the built firmware must hold each file."""
    image = fwvol.CodeImage(open(code, "rb").read())
    missing = [g for g in guids if image.pei.find(g) is None]
    if missing:
        raise Failure("%s holds no file %s in its PEI volume" % (code, ", ".join(missing)))


def module_ffs_dir(tree, target, file_guid):
    found = glob.glob(os.path.join(tree, PLATFORM_OUTPUT, "%s_%s" % (target, TOOLCHAIN), "FV", "Ffs", file_guid + "*"))
    if len(found) != 1:
        raise Failure("the %s build made %d directories for the module's file (FV/Ffs/%s*/), not one"
                      % (target, len(found), file_guid))
    return found[0]


def shipped(packages, target, kind):
    """The package's image (efi) or map of a build target's image."""
    with open(os.path.join(packages, PACKAGE, MODULE, target, MODULE + "." + kind), "rb") as f:
        return f.read()


def ffs_pe32_payloads(data):
    """The payloads of the PE32 sections of an FFS file (a file of the volume, as GenFfs wrote it)."""
    header = 32 if data[19] & FFS_ATTRIB_LARGE_FILE else 24
    size = struct.unpack_from("<I", data, 24)[0] if header == 32 else int.from_bytes(data[20:23], "little")
    if size != len(data):
        raise Failure("the module's FFS file is %d bytes, its header says %d" % (len(data), size))
    try:
        return [data[s.data_offset:s.offset + s.size] for s in fwvol.sections(data, header, size)
                if s.type == fwvol.SECTION_PE32]
    except fwvol.VolumeError as e:
        raise Failure("the module's FFS file does not parse: %s" % e)


def check_module_file(tree, target, packages, file_guid):
    """The module's file in the target's build holds exactly one PE32 section, the package's image for
    that target byte for byte: a platform build takes every PE32 row of an INF, so the guide's lines
    must choose the INF that names that image alone. Beside the file's sections the build carries the
    package's map of that image along, as the guide says."""
    directory = module_ffs_dir(tree, target, file_guid)
    with open(os.path.join(directory, file_guid + ".ffs"), "rb") as f:
        payloads = ffs_pe32_payloads(f.read())
    image = shipped(packages, target, "efi")
    if len(payloads) != 1:
        sizes = ", ".join(str(len(p)) for p in payloads)
        raise Failure("the %s build's module file holds %d PE32 sections (%s bytes), not one: the %s image "
                      "(%d bytes) alone (FV/Ffs/%s/)"
                      % (target, len(payloads), sizes, target, len(image), os.path.basename(directory)))
    if payloads[0] != image:
        raise Failure("the %s build's module file holds a PE32 image of %d bytes that is not the package's %s "
                      "image (%d bytes)" % (target, len(payloads[0]), target, len(image)))
    maps = glob.glob(os.path.join(directory, file_guid + ".map"))
    if len(maps) != 1 or open(maps[0], "rb").read() != shipped(packages, target, "map"):
        raise Failure("the %s build did not carry the package's %s map beside the module's file (FV/Ffs/%s/)"
                      % (target, target, os.path.basename(directory)))
    say("%s module file: one PE32 section, the package's %s image (%d bytes), and its map"
        % (target, target, len(image)))


def boot_to_shell(code, variables, work, target, file_guid):
    """Boots the firmware until the shell's prompt is on the serial port; with DEBUG, the debug port
    must show the module loaded and no ASSERT."""
    os.makedirs(work, exist_ok=True)
    vars_copy, serial, debug = (os.path.join(work, n) for n in ("vars.fd", "serial.log", "debug.log"))
    shutil.copyfile(variables, vars_copy)
    for p in (serial, debug):
        open(p, "w").close()
    command = ["qemu-system-i386", "-machine", "q35,smm=on,accel=tcg", "-m", "256", "-display", "none",
               "-nodefaults", "-no-reboot", "-global", "driver=cfi.pflash01,property=secure,value=on",
               "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + code,
               "-drive", "if=pflash,format=raw,unit=1,file=" + vars_copy,
               "-debugcon", "file:" + debug, "-global", "isa-debugcon.iobase=0x402", "-serial", "file:" + serial]
    start = time.monotonic()
    with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL) as qemu:
        reached = False
        while qemu.poll() is None and time.monotonic() - start < BOOT_TIMEOUT:
            time.sleep(0.5)
            with open(serial, "rb") as f:
                if SHELL_MARK.encode() in f.read().replace(b"\x00", b""):
                    reached = True
                    break
            with open(debug, "rb") as f:
                if b"ASSERT" in f.read():
                    break
        qemu.kill()
        qemu.wait()
    took = time.monotonic() - start
    with open(debug, "rb") as f:
        log = f.read().decode("latin-1")
    asserts = [line for line in log.splitlines() if "ASSERT" in line]
    if asserts:
        raise Failure("%s firmware: the debug port shows %s (log in %s)" % (target, asserts[0].strip(), debug))
    if target == "DEBUG" and not re.search(r"Loading PEIM\s+(at\s+\S+\s+)?%s" % file_guid, log, re.I):
        raise Failure("%s firmware: the debug port shows no 'Loading PEIM %s' (log in %s)" % (target, file_guid, debug))
    if not reached:
        raise Failure("%s firmware: no shell prompt on the serial port within %d s (logs in %s)"
                      % (target, BOOT_TIMEOUT, work))
    say("%s with the package boots to the shell (%.0f s)%s" % (target, took,
        ", the module loaded, no ASSERT" if target == "DEBUG" else ""))


def compare(code, variables, build, target, jobs, file_guid):
    """The harness firmware under the real-core runner: every scenario must agree with ptsim; with
    DEBUG, no boot's debug port may show an ASSERT and each must show the module loaded."""
    runs = os.path.join(build, "realcore", "runs")
    before = set(glob.glob(os.path.join(runs, "*")))
    scenarios = [os.path.join(ROOT, "scenarios", s + ".toml") for s in SCENARIOS]
    command = [sys.executable, os.path.join(ROOT, "scripts", "realcore.py"), "--build", build, "--compare", "--keep",
               "-j", str(jobs), "--firmware", code, "--vars", variables,
               # A build target's firmware carries that target's image of the module (the INF's
               # [Binaries] rows), so ptsim boots the same build: DEBUG's lines are compared too.
               "--image", "debug" if target == "DEBUG" else "release"] + scenarios
    done = subprocess.run(command, capture_output=True, text=True)
    print(done.stdout.rstrip() + ("\n" + done.stderr.rstrip() if done.stderr.strip() else ""), flush=True)
    kept = sorted(set(glob.glob(os.path.join(runs, "*"))) - before)
    try:
        if done.returncode != 0:
            raise Failure("%s firmware: the real-core runner found differences or failed (status %d)"
                          % (target, done.returncode))
        agreed = sum(1 for line in done.stdout.splitlines() if line.startswith("agree "))
        if agreed != len(scenarios):
            raise Failure("%s firmware: %d of %d scenarios agree" % (target, agreed, len(scenarios)))
        if target == "DEBUG":
            for work in kept:
                for log in sorted(glob.glob(os.path.join(work, "boot-*.debug"))):
                    text = open(log, "rb").read().decode("latin-1")
                    if "ASSERT" in text:
                        raise Failure("%s: the debug port shows an ASSERT" % log)
                    if not re.search(r"Loading PEIM\s+(at\s+\S+\s+)?%s" % file_guid, text, re.I):
                        raise Failure("%s: the debug port shows the module not loaded" % log)
    except Failure:
        kept = []   # kept for reading
        raise
    finally:
        for work in kept:
            shutil.rmtree(work, ignore_errors=True)
    say("%s with the harness: %d scenarios agree with ptsim%s" % (target, agreed,
        ", no ASSERT on any boot's debug port" if target == "DEBUG" else ""))


# ---- Command line ----------------------------------------------------------------------------------------


def unpack_package(archive, packages):
    shutil.rmtree(os.path.join(packages, PACKAGE), ignore_errors=True)
    with zipfile.ZipFile(archive) as z:
        z.extractall(packages)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the project's build tree (default build/)")
    ap.add_argument("--archive", required=True, help="the release archive, PlatformTuningPkg-<version>.zip")
    ap.add_argument("-j", "--jobs", type=int, default=3, help="build jobs and scenarios booted at once (default 3)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.join(build, "integration")
    logs = os.path.join(work, "logs")
    packages = os.path.join(work, "packages")
    os.makedirs(logs, exist_ok=True)
    start = time.monotonic()
    try:
        tree = source_tree(work)
        env = edk_env(tree, packages)
        base_tools(tree, env, args.jobs, logs)
        unpack_package(args.archive, packages)
        guide = os.path.join(packages, PACKAGE, "INTEGRATION.md")
        blocks = guide_blocks(guide)
        pack = os.path.join(build, "sim", "tools", "realcore_pack", "realcore_pack")
        layout = json.loads(run([pack, "layout"], what="realcore_pack layout (make sim)"))
        file_guid = next(f["guid"] for f in layout["files"] if f["name"] == "PlatformTuningPei")
        infs = harness_package(packages, layout, build)
        for target in TARGETS:
            write_platform(tree, blocks)
            code, variables = build_platform(tree, env, target, args.jobs, logs, "package", file_guid)
            check_volume(code, [file_guid])
            check_module_file(tree, target, packages, file_guid)
            boot_to_shell(code, variables, os.path.join(work, "boots", target), target, file_guid)
            write_platform(tree, blocks, (layout, infs))
            code, variables = build_platform(tree, env, target, args.jobs, logs, "harness", file_guid)
            check_volume(code, [f["guid"] for f in layout["files"]])
            check_module_file(tree, target, packages, file_guid)
            compare(code, variables, build, target, args.jobs, file_guid)
    except Failure as e:
        print("integration: FAILED: %s" % e, file=sys.stderr)
        return 1
    say("done in %.0f s" % (time.monotonic() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
