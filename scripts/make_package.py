#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Writes the release archive of the binary-module package: the image's SHA-256 beside it, then a zip of
the named files under one top-level directory.

The zip is reproducible: entries in a fixed order, with a fixed date, fixed permissions and a fixed
host system, so that the same package gives the same bytes on every run.
"""
import argparse
import hashlib
import os
import sys
import zipfile

FIXED_DATE = (1980, 1, 1, 0, 0, 0)   # the earliest date a zip entry can hold
UNIX_HOST = 3
FILE_MODE, DIRECTORY_MODE = 0o100644, 0o040755
COMPRESS_LEVEL = 9


def entry(name, mode):
    info = zipfile.ZipInfo(name, date_time=FIXED_DATE)
    info.create_system = UNIX_HOST
    info.external_attr = mode << 16
    return info


def write_sha256(directory, name):
    """<name>.sha256 in the format `sha256sum -c` reads; its file name."""
    digest = hashlib.sha256(open(os.path.join(directory, name), "rb").read()).hexdigest()
    out = name + ".sha256"
    with open(os.path.join(directory, out), "w", encoding="ascii", newline="\n") as f:
        f.write("%s  %s\n" % (digest, name))
    return out


def write_archive(path, directory, top, names):
    # Written beside the target and renamed, so that an interrupted run never leaves a partial archive.
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as z:
        z.writestr(entry(top + "/", DIRECTORY_MODE), b"")
        for name in sorted(names):
            data = open(os.path.join(directory, name), "rb").read()
            z.writestr(entry("%s/%s" % (top, name), FILE_MODE), data, zipfile.ZIP_DEFLATED, COMPRESS_LEVEL)
    os.replace(partial, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("package", help="directory holding the package's files")
    ap.add_argument("--archive", required=True, help="the zip to write")
    ap.add_argument("--sha256", required=True, help="the file, in the package, whose SHA-256 is published")
    ap.add_argument("files", nargs="+", help="the package's files, by name")
    args = ap.parse_args()
    top = os.path.basename(os.path.normpath(args.package))
    names = args.files + [write_sha256(args.package, args.sha256)]
    write_archive(args.archive, args.package, top, names)
    print("%s: %s" % (args.archive, ", ".join(sorted(names))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
