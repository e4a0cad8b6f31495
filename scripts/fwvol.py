#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Firmware volumes of the packaged 32-bit firmware (ovmf-ia32): list them, add PEIMs, write variables.

The code flash holds a compact volume whose one file carries an LZMA-compressed payload; inside the
payload the first volume image is the PEI volume. Adding PEIMs appends FFS files to that volume's free
space and writes a new APRIORI file; the payload is then compressed again. Every size inside the
payload stays as it was, because the firmware's SEC unpacks it into buffers of fixed size.

The variable flash holds a volume whose header is followed by the authenticated variable store;
variables are appended to it in that store's own format, so that the firmware's variable PEIM reads them.
"""

import argparse
import lzma
import struct
import sys
import uuid
from dataclasses import dataclass

# ---- GUIDs ---------------------------------------------------------------------------------------


def guid_bytes(text):
    """Registry text to the 16 bytes of an EFI_GUID in memory order."""
    return uuid.UUID(text).bytes_le


def guid_text(raw):
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


LZMA_SECTION_GUID = "EE4E5898-3914-4259-9D6E-DC7BD79403CF"
PEI_APRIORI_FILE_GUID = "1B45CC0A-156A-428A-AF62-49864DA0E6E6"
AUTHENTICATED_VARIABLE_GUID = "AAF32C78-947B-439A-A180-2E144EC37792"

# ---- Volume, file and section formats ------------------------------------------------------------

FV_SIGNATURE = b"_FVH"
FV_HEADER = struct.Struct("<16s16sQ4sIHHHBB")   # up to the block map
FV_ATTRIBUTE_ERASE_POLARITY = 0x00000800

FFS_HEADER_SIZE = 24
FFS_ALIGNMENT = 8                 # every file header starts 8-aligned in its volume
FFS_ATTRIBUTE_LARGE_FILE = 0x01   # a 32-bit size follows the header
FFS_ATTRIBUTE_CHECKSUM = 0x40     # the data checksum is computed; without it the file checksum is fixed
FFS_FIXED_FILE_CHECKSUM = 0xAA
FILE_TYPE_FREEFORM = 0x02
FILE_TYPE_PEIM = 0x06
FILE_TYPE_FV_IMAGE = 0x0B
FILE_TYPE_PAD = 0xF0
FILE_TYPE_NAMES = {0x01: "RAW", 0x02: "FREEFORM", 0x03: "SEC_CORE", 0x04: "PEI_CORE", 0x05: "DXE_CORE",
                   0x06: "PEIM", 0x07: "DRIVER", 0x09: "APPLICATION", 0x0A: "MM", 0x0B: "FV_IMAGE",
                   0x0D: "MM_CORE", 0xF0: "PAD"}

# File state bits, as they read under erase polarity 0; with polarity 1 the stored byte is inverted.
STATE_HEADER_CONSTRUCTION = 0x01
STATE_HEADER_VALID = 0x02
STATE_DATA_VALID = 0x04
STATE_DELETED = 0x10
STATE_VALID_FILE = STATE_HEADER_CONSTRUCTION | STATE_HEADER_VALID | STATE_DATA_VALID

SECTION_ALIGNMENT = 4
SECTION_GUID_DEFINED = 0x02
SECTION_PE32 = 0x10
SECTION_UI = 0x15
SECTION_FV_IMAGE = 0x17
SECTION_RAW = 0x19
SECTION_PEI_DEPEX = 0x1B
SECTION_NAMES = {0x01: "COMPRESSION", 0x02: "GUID_DEFINED", 0x10: "PE32", 0x11: "PIC", 0x12: "TE",
                 0x13: "DXE_DEPEX", 0x14: "VERSION", 0x15: "UI", 0x17: "FV_IMAGE", 0x19: "RAW",
                 0x1B: "PEI_DEPEX", 0x1C: "MM_DEPEX"}
GUID_DEFINED_HEADER = struct.Struct("<16sHH")   # after the common header: definition, data offset, attributes

DEPEX_TRUE = bytes([0x06, 0x08])   # TRUE, END


class VolumeError(Exception):
    pass


def align(value, to):
    return (value + to - 1) // to * to


def sum8(data):
    return sum(data) & 0xFF


@dataclass
class FfsFile:
    offset: int        # of the header, from the volume's start
    name: str
    type: int
    attributes: int
    size: int          # header included
    stored_state: int
    header_size: int

    @property
    def data_offset(self):
        return self.offset + self.header_size

    @property
    def end(self):
        return self.offset + self.size


@dataclass
class Section:
    offset: int        # of the header, from the start of the buffer it was read from
    size: int          # header included
    type: int
    header_size: int

    @property
    def data_offset(self):
        return self.offset + self.header_size


class Volume:
    """A firmware volume at Offset in Data (a bytearray that edits go into)."""

    def __init__(self, data, offset=0):
        self.data = data
        self.offset = offset
        (_, fs_guid, self.length, signature, self.attributes, self.header_length, _, self.ext_header_offset, _,
         self.revision) = FV_HEADER.unpack_from(data, offset)
        if signature != FV_SIGNATURE:
            raise VolumeError(f"no volume at 0x{offset:X}")
        self.file_system = guid_text(fs_guid)
        self.polarity = 1 if self.attributes & FV_ATTRIBUTE_ERASE_POLARITY else 0
        self.erased = 0xFF if self.polarity else 0x00

    @property
    def name(self):
        if not self.ext_header_offset:
            return None
        return guid_text(self.data[self.offset + self.ext_header_offset:][:16])

    def first_file_offset(self):
        if self.ext_header_offset:
            ext_size = struct.unpack_from("<I", self.data, self.offset + self.ext_header_offset + 16)[0]
            return align(self.ext_header_offset + ext_size, FFS_ALIGNMENT)
        return align(self.header_length, FFS_ALIGNMENT)

    def state_bits(self, stored):
        return (~stored & 0xFF) if self.polarity else stored

    def stored_state(self, bits):
        return (~bits & 0xFF) if self.polarity else bits

    def files(self):
        at = self.first_file_offset()
        while at + FFS_HEADER_SIZE <= self.length:
            base = self.offset + at
            header = self.data[base:base + FFS_HEADER_SIZE]
            if header == bytes([self.erased]) * FFS_HEADER_SIZE:
                return
            name, _, ftype, attributes = struct.unpack_from("<16sHBB", header)
            size = int.from_bytes(header[20:23], "little")
            header_size = FFS_HEADER_SIZE
            if attributes & FFS_ATTRIBUTE_LARGE_FILE:
                size = struct.unpack_from("<I", self.data, base + FFS_HEADER_SIZE)[0]
                header_size += 8
            if size < header_size or at + size > self.length:
                raise VolumeError(f"file at 0x{at:X} of volume 0x{self.offset:X} has a bad size 0x{size:X}")
            yield FfsFile(at, guid_text(name), ftype, attributes, size, header[23], header_size)
            at = align(at + size, FFS_ALIGNMENT)

    def live_files(self):
        """Files whose data is valid and that are not deleted."""
        for f in self.files():
            bits = self.state_bits(f.stored_state)
            if bits & STATE_DATA_VALID and not bits & STATE_DELETED:
                yield f

    def free_offset(self):
        end = self.first_file_offset()
        for f in self.files():
            end = align(f.end, FFS_ALIGNMENT)
        return end

    def file_bytes(self, f):
        return self.data[self.offset + f.offset:self.offset + f.end]

    def find(self, name):
        for f in self.live_files():
            if f.name == name:
                return f
        return None

    def append(self, file_bytes):
        """Writes a file at the start of the free space; returns its offset in the volume."""
        at = self.free_offset()
        if at + len(file_bytes) > self.length:
            raise VolumeError(f"volume 0x{self.offset:X} has 0x{self.length - at:X} bytes free, "
                              f"the file needs 0x{len(file_bytes):X}")
        base = self.offset + at
        if any(b != self.erased for b in self.data[base:base + len(file_bytes)]):
            raise VolumeError("the free space of the volume is not erased")
        self.data[base:base + len(file_bytes)] = file_bytes
        return at

    def delete(self, f):
        """Marks a file deleted; its header checksum does not count the state."""
        bits = self.state_bits(f.stored_state) | STATE_DELETED
        self.data[self.offset + f.offset + 23] = self.stored_state(bits)


def sections(data, start, end):
    at = start
    while at + 4 <= end:
        size = int.from_bytes(data[at:at + 3], "little")
        stype = data[at + 3]
        header_size = 4
        if size == 0xFFFFFF:
            size = struct.unpack_from("<I", data, at + 4)[0]
            header_size = 8
        if size < header_size or at + size > end:
            raise VolumeError(f"section at 0x{at:X} has a bad size 0x{size:X}")
        yield Section(at, size, stype, header_size)
        at = align(at + size, SECTION_ALIGNMENT)


def file_sections(volume, f):
    base = volume.offset
    for s in sections(volume.data, base + f.data_offset, base + f.end):
        yield s


# ---- Building files and sections -----------------------------------------------------------------


def section(stype, body):
    size = 4 + len(body)
    if size >= 0xFFFFFF:
        raise VolumeError("section too large for a 24-bit size")
    return size.to_bytes(3, "little") + bytes([stype]) + bytes(body)


def ffs_file(name, ftype, body, attributes=0, polarity=1):
    """An FFS file with a 24-byte header: the header checksum counts State and the file checksum as 0."""
    size = FFS_HEADER_SIZE + len(body)
    if size > 0xFFFFFF:
        raise VolumeError("file too large for a 24-bit size")
    header = bytearray(guid_bytes(name) + bytes([0, 0, ftype, attributes]) + size.to_bytes(3, "little") + b"\0")
    header[16] = (-sum8(header)) & 0xFF
    header[17] = (-sum8(body)) & 0xFF if attributes & FFS_ATTRIBUTE_CHECKSUM else FFS_FIXED_FILE_CHECKSUM
    header[23] = (~STATE_VALID_FILE & 0xFF) if polarity else STATE_VALID_FILE
    return bytes(header) + bytes(body)


def pe_section_alignment(image):
    """SectionAlignment of a PE32 image."""
    if image[:2] != b"MZ":
        raise VolumeError("not a PE image")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0" or struct.unpack_from("<H", image, pe + 24)[0] != 0x10B:
        raise VolumeError("not a PE32 image")
    return struct.unpack_from("<I", image, pe + 24 + 32)[0]


def peim_file(name, image, ui_name, file_offset, depex=DEPEX_TRUE, *, polarity):
    """A PEIM file for volume offset File_offset, in a volume of erase polarity Polarity: dependency
    expression, the image, its name.

    The image's data is placed at a multiple of its section alignment from the volume's start (which
    the firmware keeps page-aligned), so that it can run where it lies; a RAW section pads up to it."""
    alignment = max(pe_section_alignment(image), 32)
    body = bytearray(section(SECTION_PEI_DEPEX, depex))
    body += b"\0" * (align(len(body), SECTION_ALIGNMENT) - len(body))
    pe_header_at = file_offset + FFS_HEADER_SIZE + len(body)
    pad = (-(pe_header_at + 4)) % alignment
    if pad:
        if pad < 4:
            pad += alignment
        body += section(SECTION_RAW, b"\0" * (pad - 4))
    body += section(SECTION_PE32, image)
    body += b"\0" * (align(len(body), SECTION_ALIGNMENT) - len(body))
    body += section(SECTION_UI, (ui_name + "\0").encode("utf-16-le"))
    return ffs_file(name, FILE_TYPE_PEIM, body, polarity=polarity)


# ---- The code flash ------------------------------------------------------------------------------


@dataclass
class Peim:
    name: str      # file GUID
    ui: str
    image: bytes


class CodeImage:
    """The code flash: the compact volume at offset 0 and the PEI volume inside its compressed payload."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.compact = Volume(self.data, 0)
        self.carrier = next((f for f in self.compact.live_files() if f.type == FILE_TYPE_FV_IMAGE), None)
        if self.carrier is None:
            raise VolumeError("the compact volume has no volume-image file")
        guided = next(file_sections(self.compact, self.carrier))
        if guided.type != SECTION_GUID_DEFINED:
            raise VolumeError("the volume-image file does not start with a GUID-defined section")
        definition, data_offset, self.guided_attributes = GUID_DEFINED_HEADER.unpack_from(
            self.data, guided.offset + guided.header_size)
        if guid_text(definition) != LZMA_SECTION_GUID:
            raise VolumeError(f"the GUID-defined section is {guid_text(definition)}, not LZMA")
        stream = bytes(self.data[guided.offset + data_offset:guided.offset + guided.size])
        self.lzma_properties = stream[:5]
        self.payload = bytearray(lzma.decompress(stream, format=lzma.FORMAT_ALONE))
        if len(self.payload) != struct.unpack_from("<Q", stream, 5)[0]:
            raise VolumeError("the payload's size is not what its stream header says")
        pei = next((s for s in sections(self.payload, 0, len(self.payload)) if s.type == SECTION_FV_IMAGE), None)
        if pei is None:
            raise VolumeError("the payload holds no volume image")
        self.pei = Volume(self.payload, pei.data_offset)

    def payload_volumes(self):
        for s in sections(self.payload, 0, len(self.payload)):
            if s.type == SECTION_FV_IMAGE:
                yield Volume(self.payload, s.data_offset)

    def apriori(self):
        f = self.pei.find(PEI_APRIORI_FILE_GUID)
        if f is None:
            return []
        raw = next(s for s in file_sections(self.pei, f) if s.type == SECTION_RAW)
        body = self.payload[raw.data_offset:raw.offset + raw.size]
        return [guid_text(body[i:i + 16]) for i in range(0, len(body) - 15, 16)]

    def add_peims(self, peims, apriori_first):
        """Appends the PEIMs and lists Apriori_first ahead of the present APRIORI entries.

        The old APRIORI file is marked deleted and a new one is appended: the pad file behind the old
        one has no room for most lengths of list, and no file already there moves."""
        for p in peims:
            at = self.pei.free_offset()
            self.pei.append(peim_file(p.name, p.image, p.ui, at, polarity=self.pei.polarity))
        if apriori_first:
            order = list(apriori_first) + [g for g in self.apriori() if g not in apriori_first]
            old = self.pei.find(PEI_APRIORI_FILE_GUID)
            body = section(SECTION_RAW, b"".join(guid_bytes(g) for g in order))
            self.pei.append(ffs_file(PEI_APRIORI_FILE_GUID, FILE_TYPE_FREEFORM, body, polarity=self.pei.polarity))
            if old is not None:
                self.pei.delete(old)

    def compressed_payload(self):
        props = self.lzma_properties[0]
        dict_size = struct.unpack_from("<I", self.lzma_properties, 1)[0]
        filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": props % 9, "lp": props // 9 % 5,
                    "pb": props // 45}]
        stream = bytearray(lzma.compress(bytes(self.payload), format=lzma.FORMAT_ALONE, filters=filters))
        if bytes(stream[:5]) != self.lzma_properties:
            raise VolumeError("the compressor wrote other stream properties than the firmware's")
        # The writer does not know the size ahead and writes all ones; SEC wants the true size.
        stream[5:13] = struct.pack("<Q", len(self.payload))
        return bytes(stream)

    def build(self):
        """The whole code flash with the payload compressed again."""
        guided_header = GUID_DEFINED_HEADER.pack(guid_bytes(LZMA_SECTION_GUID), 4 + GUID_DEFINED_HEADER.size,
                                                 self.guided_attributes)
        guided = section(SECTION_GUID_DEFINED, guided_header + self.compressed_payload())
        carrier = ffs_file(self.carrier.name, FILE_TYPE_FV_IMAGE, guided, self.carrier.attributes,
                           self.compact.polarity)
        out = bytearray(self.data)
        start = self.compact.offset + self.carrier.offset
        end = self.compact.offset + self.compact.length
        if start + len(carrier) > end:
            raise VolumeError("the compressed payload no longer fits its volume")
        out[start:end] = carrier + bytes([self.compact.erased]) * (end - start - len(carrier))
        return bytes(out)


def build_image(code, peims=(), apriori_first=()):
    image = CodeImage(code)
    image.add_peims(peims, apriori_first)
    return image.build()


# ---- The variable flash --------------------------------------------------------------------------

STORE_HEADER = struct.Struct("<16sIBBHI")   # signature, size, format, state, reserved
STORE_FORMATTED = 0x5A
STORE_HEALTHY = 0xFE
# The authenticated variable header, packed: start ID, state, reserved, attributes, monotonic count,
# time stamp (16 bytes), public key index, name size, data size, vendor GUID.
VARIABLE_HEADER = struct.Struct("<HBBIQ16sIII16s")
VARIABLE_START_ID = 0x55AA
VARIABLE_ALIGNMENT = 4
VAR_ADDED = 0x3F                  # states are cleared bit by bit as a variable goes through its life
VAR_DELETED_MASK = 0xFD
VAR_IN_DELETED_TRANSITION_MASK = 0xFE

assert VARIABLE_HEADER.size == 60 and STORE_HEADER.size == 28


@dataclass
class Variable:
    name: str
    vendor: str
    attributes: int
    data: bytes
    offset: int = 0    # of the header, in the flash
    state: int = VAR_ADDED
    name_size: int = 0   # NameSize of the header: the name's bytes in the record, its terminator included

    @property
    def live(self):
        return self.state in (VAR_ADDED, VAR_ADDED & VAR_IN_DELETED_TRANSITION_MASK)


class VariableStore:
    """The variable flash: a volume header, then the authenticated variable store."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.volume = Volume(self.data, 0)
        self.store = self.volume.header_length
        signature, self.size, fmt, state, _, _ = STORE_HEADER.unpack_from(self.data, self.store)
        if guid_text(signature) != AUTHENTICATED_VARIABLE_GUID:
            raise VolumeError(f"the store is {guid_text(signature)}, not the authenticated variable store")
        if fmt != STORE_FORMATTED or state != STORE_HEALTHY:
            raise VolumeError("the variable store is not formatted and healthy")

    def first_variable(self):
        return align(self.store + STORE_HEADER.size, VARIABLE_ALIGNMENT)

    def variables(self):
        at = self.first_variable()
        end = self.store + self.size
        while at + VARIABLE_HEADER.size <= end:
            header = VARIABLE_HEADER.unpack_from(self.data, at)
            start_id, state, _, attributes, _, _, _, name_size, data_size, vendor = header
            if start_id != VARIABLE_START_ID:
                return
            name_at = at + VARIABLE_HEADER.size
            name = self.data[name_at:name_at + name_size].decode("utf-16-le").rstrip("\0")
            data_at = name_at + name_size
            yield Variable(name, guid_text(vendor), attributes, bytes(self.data[data_at:data_at + data_size]), at,
                           state, name_size)
            at = align(data_at + data_size, VARIABLE_ALIGNMENT)

    def end_of_variables(self):
        end = self.first_variable()
        for v in self.variables():
            end = align(v.offset + VARIABLE_HEADER.size + v.name_size + len(v.data), VARIABLE_ALIGNMENT)
        return end

    def put(self, name, vendor, attributes, data):
        """Adds a variable; a live one of the same name and vendor is marked deleted first."""
        for v in self.variables():
            if v.live and v.name == name and v.vendor == vendor.upper():
                self.data[v.offset + 2] = v.state & VAR_DELETED_MASK
        name_bytes = (name + "\0").encode("utf-16-le")
        header = VARIABLE_HEADER.pack(VARIABLE_START_ID, VAR_ADDED, 0, attributes, 0, bytes(16), 0, len(name_bytes),
                                      len(data), guid_bytes(vendor))
        record = header + name_bytes + bytes(data)
        at = self.end_of_variables()
        if align(at + len(record), VARIABLE_ALIGNMENT) > self.store + self.size:
            raise VolumeError("the variable store is full")
        if any(b != 0xFF for b in self.data[at:at + len(record)]):
            raise VolumeError("the store's free space is not erased")
        self.data[at:at + len(record)] = record


def write_variables(vars_data, variables):
    """A copy of the variable flash with (name, vendor, attributes, data) tuples added."""
    store = VariableStore(vars_data)
    for name, vendor, attributes, data in variables:
        store.put(name, vendor, attributes, data)
    return bytes(store.data)


# ---- Listing ---------------------------------------------------------------------------------------


def ui_name(volume, f):
    if f.type == FILE_TYPE_PAD:
        return ""
    for s in file_sections(volume, f):
        if s.type == SECTION_UI:
            return bytes(volume.data[s.data_offset:s.offset + s.size]).decode("utf-16-le").rstrip("\0")
    return ""


def list_volume(volume, out, indent="  "):
    print(f"{indent}volume {volume.name or '-'} at 0x{volume.offset:X}: 0x{volume.length:X} bytes, "
          f"erase polarity {volume.polarity}, free from 0x{volume.free_offset():X}", file=out)
    for f in volume.files():
        bits = volume.state_bits(f.stored_state)
        state = "deleted" if bits & STATE_DELETED else ("valid" if bits & STATE_DATA_VALID else "incomplete")
        kind = FILE_TYPE_NAMES.get(f.type, f"0x{f.type:02X}")
        kinds = "" if f.type == FILE_TYPE_PAD else ",".join(
            SECTION_NAMES.get(s.type, f"0x{s.type:02X}") for s in file_sections(volume, f))
        print(f"{indent}  0x{f.offset:06X} {f.name} {kind:<11} 0x{f.size:06X} {state:<7} {ui_name(volume, f):<28} "
              f"[{kinds}]", file=out)


def list_image(image, out):
    print(f"code flash: 0x{len(image.data):X} bytes; compact volume:", file=out)
    list_volume(image.compact, out)
    print(f"payload: 0x{len(image.payload):X} bytes, LZMA properties {image.lzma_properties.hex()}", file=out)
    for v in image.payload_volumes():
        list_volume(v, out)
    print("PEI APRIORI: " + ", ".join(image.apriori()), file=out)


def list_store(store, out):
    print(f"variable store at 0x{store.store:X}: 0x{store.size:X} bytes, used up to 0x{store.end_of_variables():X}",
          file=out)
    for v in store.variables():
        print(f"  0x{v.offset:06X} {v.vendor} {v.name!r} attributes 0x{v.attributes:X} {len(v.data)} bytes "
              f"{'live' if v.live else f'state 0x{v.state:02X}'}", file=out)


# ---- Command line ----------------------------------------------------------------------------------


def parse_peim(text):
    guid, ui, path = text.split(":", 2)
    with open(path, "rb") as f:
        return Peim(guid.upper(), ui, f.read())


def parse_variable(text):
    name, vendor, attributes, path = text.split(":", 3)
    with open(path, "rb") as f:
        return name, vendor, int(attributes, 0), f.read()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    cmd = commands.add_parser("list", help="list the volumes, files and APRIORI entries of a code flash")
    cmd.add_argument("image")
    cmd = commands.add_parser("add", help="add PEIMs to the PEI volume and compress the payload again")
    cmd.add_argument("image")
    cmd.add_argument("-o", "--output", required=True)
    cmd.add_argument("--peim", action="append", default=[], metavar="GUID:NAME:FILE.efi")
    cmd.add_argument("--apriori", action="append", default=[], metavar="GUID",
                     help="file to dispatch before permanent memory, in this order, ahead of the present entries")
    cmd = commands.add_parser("list-vars", help="list the variables of a variable flash")
    cmd.add_argument("vars")
    cmd = commands.add_parser("vars", help="write variables into a copy of a variable flash")
    cmd.add_argument("vars")
    cmd.add_argument("-o", "--output", required=True)
    cmd.add_argument("--var", action="append", default=[], metavar="NAME:GUID:ATTRIBUTES:DATAFILE")
    args = parser.parse_args(argv)

    try:
        if args.command == "list":
            with open(args.image, "rb") as f:
                list_image(CodeImage(f.read()), sys.stdout)
        elif args.command == "add":
            with open(args.image, "rb") as f:
                code = f.read()
            out = build_image(code, [parse_peim(p) for p in args.peim], [g.upper() for g in args.apriori])
            with open(args.output, "wb") as f:
                f.write(out)
        elif args.command == "list-vars":
            with open(args.vars, "rb") as f:
                list_store(VariableStore(f.read()), sys.stdout)
        elif args.command == "vars":
            with open(args.vars, "rb") as f:
                data = f.read()
            with open(args.output, "wb") as f:
                f.write(write_variables(data, [parse_variable(v) for v in args.var]))
    except (VolumeError, OSError, ValueError) as e:
        print(f"fwvol: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
