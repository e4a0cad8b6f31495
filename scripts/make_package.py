#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Lays out the firmware package a platform build takes, and writes its release archive.

The package is a directory PlatformTuningPkg/ as a platform workspace holds packages: the DEC at its
top with the integration guide, the licence and SHA256SUMS; the module's directory PlatformTuningPei/
with the dependency expression and, per image, a binary INF and a directory holding the image and its
linker map. Each INF names exactly one image: a platform build takes every PE32 row of a binary INF
into the module's file, whatever target column the row has, so an INF listing the RELEASE and the
DEBUG image would put both in the volume (and the PEI core would run the first). The platform's DSC
and FDF choose the INF by build target. The DEC and the INFs are written from their templates: GUIDs
come from module/platform/guids.h (the platform's own GUIDs the module is compiled with), the
[Binaries] rows from the images given.

The zip is reproducible: entries in a fixed order, with a fixed date, fixed permissions and a fixed
host system, so that the same package gives the same bytes on every run.
"""
import argparse
import hashlib
import os
import re
import shutil
import sys
import zipfile

FIXED_DATE = (1980, 1, 1, 0, 0, 0)   # the earliest date a zip entry can hold
UNIX_HOST = 3
FILE_MODE, DIRECTORY_MODE = 0o100644, 0o040755
COMPRESS_LEVEL = 9

PACKAGE = "PlatformTuningPkg"
MODULE = "PlatformTuningPei"
DEC = PACKAGE + ".dec"
SUMS = "SHA256SUMS"
DEPEX_TRUE_END = bytes([0x06, 0x08])
ANY_TARGET = "*"


def entry(name, mode):
    info = zipfile.ZipInfo(name, date_time=FIXED_DATE)
    info.create_system = UNIX_HOST
    info.external_attr = mode << 16
    return info


def module_guids(header):
    """{name: GUID text} of a GUID header, the names without their _GUID ending."""
    pattern = re.compile(r"\b(\w+)_GUID\s*=\s*GuidFromText\s*\(\s*\"([^\"]+)\"")
    with open(header, encoding="utf-8") as f:
        return {name: text.upper() for name, text in pattern.findall(f.read())}


def c_guid(text):
    """Registry text to the brace form a DEC's [Guids] and [Ppis] take."""
    parts = text.split("-")
    tail = parts[3] + parts[4]
    bytes_text = ", ".join("0x" + tail[i:i + 2].lower() for i in range(0, 16, 2))
    return "{ 0x%s, 0x%s, 0x%s, { %s }}" % (parts[0].lower(), parts[1].lower(), parts[2].lower(), bytes_text)


def fill(template, values):
    """The template with each @NAME@ replaced; a name with no value is an error, not an empty field."""
    def one(m):
        if m.group(1) not in values:
            raise SystemExit("make_package: the template names @%s@, which has no value" % m.group(1))
        return values[m.group(1)]
    return re.sub(r"@(\w+)@", one, template)


def image_dir(target):
    """Where a target's image and map lie in the module's directory."""
    return "" if target == ANY_TARGET else target + "/"


def inf_name(target):
    """The INF of a target's image, in the module's directory: the RELEASE image (or the one image for
    every target) takes the module's own name, another target's its name with the target's after it
    (PlatformTuningPeiDebug.inf)."""
    return MODULE + ("" if target in (ANY_TARGET, "RELEASE") else target.capitalize()) + ".inf"


def binaries_rows(target):
    """The [Binaries] rows of the INF of one image: its image, the dependency expression and its map,
    each for every target (*), as the platform takes this INF only for the targets it chooses it for."""
    rows = (("PE32", "%s%s.efi" % (image_dir(target), MODULE), ANY_TARGET),
            ("PEI_DEPEX", "%s.depex" % MODULE, ANY_TARGET),
            ("DISPOSABLE", "%s%s.map" % (image_dir(target), MODULE), ANY_TARGET))
    return "".join("  %s|%s|%s\n" % row for row in rows)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lay_out(out, args, images):
    """Writes the package directory; its files by path inside it, SHA256SUMS last."""
    if os.path.isdir(out):
        shutil.rmtree(out)
    guids = module_guids(args.guids)
    values = {name: c_guid(text) for name, text in guids.items()}
    values["PROJECT_VERSION"] = args.version
    files = {
        DEC: fill(read(args.dec).decode("utf-8"), values).encode("utf-8"),
        "%s/%s.depex" % (MODULE, MODULE): DEPEX_TRUE_END,
        "INTEGRATION.md": read(args.guide),
        "LICENSE": read(args.license),
    }
    for target, image, image_map in images:
        values.update(BINARIES=binaries_rows(target), IMAGE_TARGET=target)
        files["%s/%s" % (MODULE, inf_name(target))] = fill(read(args.inf).decode("utf-8"), values).encode("utf-8")
        files["%s/%s%s.efi" % (MODULE, image_dir(target), MODULE)] = read(image)
        files["%s/%s%s.map" % (MODULE, image_dir(target), MODULE)] = read(image_map)
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in sorted(files.items()))
    files[SUMS] = sums.encode("ascii")
    for name, data in files.items():
        write(os.path.join(out, name), data)
    return sorted(files)


def write_archive(path, directory, top, names):
    # Written beside the target and renamed, so that an interrupted run never leaves a partial archive.
    partial = path + ".partial"
    dirs = sorted({"/".join(n.split("/")[:i]) for n in names for i in range(1, n.count("/") + 1)})
    with zipfile.ZipFile(partial, "w") as z:
        z.writestr(entry(top + "/", DIRECTORY_MODE), b"")
        for d in dirs:
            z.writestr(entry("%s/%s/" % (top, d), DIRECTORY_MODE), b"")
        for name in sorted(names):
            data = read(os.path.join(directory, name))
            z.writestr(entry("%s/%s" % (top, name), FILE_MODE), data, zipfile.ZIP_DEFLATED, COMPRESS_LEVEL)
    os.replace(partial, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", help="the package directory to write, .../PlatformTuningPkg")
    ap.add_argument("--archive", required=True, help="the zip to write")
    ap.add_argument("--version", required=True, help="the release version")
    ap.add_argument("--guids", required=True,
                    help="module/platform/guids.h, the platform's own GUIDs the module is compiled with")
    ap.add_argument("--dec", required=True, help="the DEC template")
    ap.add_argument("--inf", required=True, help="the INF template")
    ap.add_argument("--guide", required=True, help="the integration guide")
    ap.add_argument("--license", required=True, help="the licence")
    ap.add_argument("--image", action="append", required=True, metavar="TARGET=IMAGE,MAP",
                    help="an image and its map for build target TARGET (* for every target), each with an INF of its "
                         "own; once per image")
    args = ap.parse_args()
    images = []
    for row in args.image:
        target, _, paths = row.partition("=")
        image, _, image_map = paths.partition(",")
        if not target or not image or not image_map:
            ap.error("--image takes TARGET=IMAGE,MAP, not %s" % row)
        images.append((target, image, image_map))
    targets = [t for t, _, _ in images]
    if len(set(targets)) != len(targets) or (ANY_TARGET in targets and len(targets) > 1):
        ap.error("each build target once, and * only alone: %s" % ", ".join(targets))
    top = os.path.basename(os.path.normpath(args.out))
    if top != PACKAGE:
        ap.error("the package directory is %s, not %s" % (top, PACKAGE))
    names = lay_out(args.out, args, images)
    write_archive(args.archive, args.out, top, names)
    print("%s: %s" % (args.archive, ", ".join(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
