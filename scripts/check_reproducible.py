#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that the build's images are reproducible: the same sources always give the same bytes.

Each image (the module's RELEASE and DEBUG images, the real-core harness's PEIMs) must carry no time
stamp (the PE header's TimeDateStamp is 0), and a clean build of the images' targets from a copy of the
sources, at another path and in another build directory, must give a byte-identical image at the same
place in its build tree. The copy's path differs on purpose: names the compiler derives from a source
file's path (those of anonymous namespaces) appear in the linker map, and must not reach the image.
The harness's images matter as much as the module's: the real-core runner caches the firmware it
assembles from them by their content, and an image that changed with every build would never find it.
Fails (exit status 1) on a time stamp or on any byte that differs, naming the first one and its section.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_image import parse  # noqa: E402

# Not copied: build trees, the repository's history, Python's caches.
SKIPPED = shutil.ignore_patterns("build", ".git", "__pycache__")


def time_stamp(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def section_of(data, offset):
    for s in parse(data)["sections"]:
        if s["rawptr"] <= offset < s["rawptr"] + s["rawsize"]:
            return s["name"]
    return "the headers"


def build_copy(source, work, cmake, generator, targets):
    """A clean build of targets from a fresh copy of the sources under work; its build tree."""
    shutil.rmtree(work, ignore_errors=True)
    copy, build = os.path.join(work, "src"), os.path.join(work, "build")
    os.makedirs(work)
    shutil.copytree(source, copy, ignore=SKIPPED)
    subprocess.run([cmake, "-S", copy, "-B", build, "-G", generator,
                    "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copy, "cmake", "ia32-pe.cmake"),
                    "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DPTP_IMAGE=ON",
                    "-DPTP_ARCHIVE_DIR=" + os.path.join(work, "archive")],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cmake, "--build", build, "--target", *targets], check=True, stdout=subprocess.DEVNULL)
    return build


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("images", nargs="+", help="the images of the build under test")
    ap.add_argument("--targets", nargs="+", required=True, help="the build targets that make the images")
    ap.add_argument("--build", required=True, help="the build tree they are in")
    ap.add_argument("--source", required=True, help="the source tree it was built from")
    ap.add_argument("--work", required=True, help="directory for the copy and its build (emptied first)")
    ap.add_argument("--cmake", default="cmake")
    ap.add_argument("--generator", default="Ninja")
    args = ap.parse_args()

    copy = build_copy(os.path.abspath(args.source), os.path.abspath(args.work), args.cmake, args.generator,
                      args.targets)
    failed = False
    for path in args.images:
        name = os.path.relpath(os.path.abspath(path), os.path.abspath(args.build))
        image = open(path, "rb").read()
        stamp = time_stamp(image)
        if stamp != 0:
            print("%s carries the time stamp 0x%08x" % (name, stamp))
            failed = True
        again = open(os.path.join(copy, name), "rb").read()
        if again != image:
            at = first_difference(image, again)
            print("%s: a clean build of a copy of the sources differs: %d and %d bytes, first at offset 0x%x (%s)" % (
                name, len(image), len(again), at, section_of(image, at)))
            failed = True
        else:
            print("%s: a clean build of a copy of the sources at %s gives the same %d bytes"
                  % (name, args.work, len(image)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
