#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The firmware-volume tool on the package's own images: round trip, added PEIMs, written variables."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

sys.dont_write_bytecode = True  # nothing written beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import fwvol  # noqa: E402

FIRMWARE = "/usr/share/OVMF"
CODE = os.path.join(FIRMWARE, "OVMF32_CODE_4M.secboot.fd")
VARS = os.path.join(FIRMWARE, "OVMF32_VARS_4M.fd")
SHELL_BANNER = b"UEFI Interactive Shell"
SHELL_TIMEOUT = 60    # a hang guard: the shell comes up in about 6 s
INF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "PlatformTuningPei.inf.in")
with open(INF, encoding="utf-8") as inf:
    # The module's, as its INF gives it.
    MODULE_GUID = re.search(r"^\s*FILE_GUID\s*=\s*(\S+)", inf.read(), re.M).group(1)
PCD_PEIM_GUID = "9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def header_sums_to_zero(volume, f):
    header = bytearray(volume.data[volume.offset + f.offset:][:fwvol.FFS_HEADER_SIZE])
    header[17] = header[23] = 0   # the file checksum and the state do not count
    return fwvol.sum8(header) == 0


def some_pe32_image():
    """A PE32 image to add: the module's, when it is built; else a minimal one with 32-byte sections."""
    built = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "ia32",
                         "PlatformTuningPei.efi")
    if os.path.exists(built):
        return read(built)
    image = bytearray(0x200)
    image[0:2] = b"MZ"
    image[0x3C:0x40] = (0x40).to_bytes(4, "little")
    image[0x40:0x44] = b"PE\0\0"
    image[0x58:0x5A] = (0x10B).to_bytes(2, "little")
    image[0x78:0x7C] = (32).to_bytes(4, "little")
    return bytes(image)


class Dependencies(unittest.TestCase):
    def test_package_images_are_installed(self):
        for path in (CODE, VARS):
            self.assertTrue(os.path.exists(path), f"{path} is missing: install the Debian package ovmf-ia32 "
                                                  "(scripts/install-deps.sh)")


@unittest.skipUnless(os.path.exists(CODE), "ovmf-ia32 is not installed (Dependencies fails)")
class RoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.original = read(CODE)
        cls.image = fwvol.CodeImage(cls.original)
        cls.rebuilt = fwvol.CodeImage(cls.original).build()

    def test_every_volume_comes_back_byte_for_byte(self):
        again = fwvol.CodeImage(self.rebuilt)
        self.assertEqual(self.image.payload, again.payload)
        self.assertEqual(len(self.original), len(self.rebuilt))
        # Everything behind the compact volume (SECFV) and the volume's own header stay as they were.
        end = self.image.compact.length
        self.assertEqual(self.original[end:], self.rebuilt[end:])
        header = self.image.compact.header_length
        self.assertEqual(self.original[:header], self.rebuilt[:header])
        self.assertTrue(header_sums_to_zero(again.compact, again.carrier))

    def test_the_firmware_boots_the_round_trip_to_its_shell(self):
        self.assertIsNotNone(shutil.which("qemu-system-i386"),
                             "qemu-system-i386 is missing: install the Debian package qemu-system-x86 "
                             "(scripts/install-deps.sh)")
        with tempfile.TemporaryDirectory() as work:
            code, variables, serial = (os.path.join(work, n) for n in ("code.fd", "vars.fd", "serial.log"))
            with open(code, "wb") as f:
                f.write(self.rebuilt)
            shutil.copy(VARS, variables)
            command = ["qemu-system-i386", "-machine", "q35,smm=on,accel=tcg", "-m", "256", "-display", "none",
                       "-nodefaults", "-global", "driver=cfi.pflash01,property=secure,value=on",
                       "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={code}",
                       "-drive", f"if=pflash,format=raw,unit=1,file={variables}", "-serial", f"file:{serial}"]
            with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as qemu:
                start, seen = time.monotonic(), b""
                while SHELL_BANNER not in seen and qemu.poll() is None and time.monotonic() - start < SHELL_TIMEOUT:
                    time.sleep(0.2)
                    seen = read(serial) if os.path.exists(serial) else b""
                qemu.kill()
            self.assertIn(SHELL_BANNER, seen, "the firmware did not reach its shell")


@unittest.skipUnless(os.path.exists(CODE), "ovmf-ia32 is not installed (Dependencies fails)")
class AddedPeims(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe32 = some_pe32_image()
        first = "3FB0D1CF-4793-4EDC-A6C2-111756229109"
        image = fwvol.CodeImage(read(CODE))
        cls.before_size = len(image.payload)
        cls.free_before = image.pei.length - image.pei.free_offset()
        image.add_peims([fwvol.Peim(first, "First", cls.pe32), fwvol.Peim(MODULE_GUID, "PlatformTuningPei", cls.pe32)],
                        [first, MODULE_GUID])
        cls.image = fwvol.CodeImage(image.build())
        cls.first = first

    def test_the_files_are_valid_peims_whose_image_can_run_in_place(self):
        pei = self.image.pei
        for name in (self.first, MODULE_GUID):
            f = pei.find(name)
            self.assertIsNotNone(f, name)
            self.assertEqual(fwvol.FILE_TYPE_PEIM, f.type)
            self.assertTrue(header_sums_to_zero(pei, f))
            self.assertEqual(fwvol.FFS_FIXED_FILE_CHECKSUM, pei.data[pei.offset + f.offset + 17])
            kinds = [s.type for s in fwvol.file_sections(pei, f)]
            self.assertEqual(fwvol.SECTION_PEI_DEPEX, kinds[0])
            self.assertIn(fwvol.SECTION_UI, kinds)
            pe = next(s for s in fwvol.file_sections(pei, f) if s.type == fwvol.SECTION_PE32)
            self.assertEqual(0, (pe.data_offset - pei.offset) % fwvol.pe_section_alignment(self.pe32))
            self.assertEqual(self.pe32, bytes(pei.data[pe.data_offset:pe.offset + pe.size]))

    def test_a_file_reads_valid_under_its_volumes_erase_polarity(self):
        for polarity in (0, 1):
            state = fwvol.peim_file(self.first, self.pe32, "First", 0, polarity=polarity)[23]
            volume = types.SimpleNamespace(polarity=polarity)
            self.assertEqual(fwvol.STATE_VALID_FILE, fwvol.Volume.state_bits(volume, state),
                             f"erase polarity {polarity}")

    def test_apriori_lists_them_first_and_keeps_what_was_there(self):
        self.assertEqual([self.first, MODULE_GUID, PCD_PEIM_GUID], self.image.apriori())
        aprioris = [f for f in self.image.pei.files() if f.name == fwvol.PEI_APRIORI_FILE_GUID]
        self.assertEqual(2, len(aprioris), "the old APRIORI file stays where it was, deleted")
        self.assertTrue(self.image.pei.state_bits(aprioris[0].stored_state) & fwvol.STATE_DELETED)

    def test_no_size_inside_the_payload_changes(self):
        self.assertEqual(self.before_size, len(self.image.payload))
        self.assertEqual(0xE0000, self.image.pei.length)
        self.assertLess(self.image.pei.length - self.image.pei.free_offset(), self.free_before)
        free = self.image.pei.data[self.image.pei.offset + self.image.pei.free_offset():][:self.image.pei.length -
                                                                                          self.image.pei.free_offset()]
        self.assertEqual(bytes([0xFF]) * len(free), bytes(free), "the free space stays erased")


@unittest.skipUnless(os.path.exists(VARS), "ovmf-ia32 is not installed (Dependencies fails)")
class Variables(unittest.TestCase):
    SETUP_VENDOR = "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"

    def test_variables_read_back_in_the_store_format(self):
        store = fwvol.VariableStore(fwvol.write_variables(read(VARS), [
            ("Setup", self.SETUP_VENDOR, 7, bytes(range(256)) * 17 + b"\x01\x02"),
            ("PREBOOT CLOCK DATA", "35C6CCB8-E380-41EF-5BA7-92850D9A5A0A", 3, b"\xe0\x2e\0\0" + bytes(20))]))
        found = {v.name: v for v in store.variables()}
        self.assertEqual(bytes(range(256)) * 17 + b"\x01\x02", found["Setup"].data)
        self.assertEqual((self.SETUP_VENDOR, 7, True),
                         (found["Setup"].vendor, found["Setup"].attributes, found["Setup"].live))
        self.assertEqual(3, found["PREBOOT CLOCK DATA"].attributes)
        # Each record starts 4-aligned right behind the one before it.
        self.assertEqual(0, found["PREBOOT CLOCK DATA"].offset % fwvol.VARIABLE_ALIGNMENT)

    def test_the_next_record_goes_behind_the_name_size_the_header_gives(self):
        # A name stored with a second terminator: its record is two bytes longer than its characters say.
        store = fwvol.VariableStore(read(VARS))
        at = store.end_of_variables()
        name = "Setup".encode("utf-16-le") + bytes(4)
        store.data[at:at + fwvol.VARIABLE_HEADER.size + len(name) + 3] = fwvol.VARIABLE_HEADER.pack(
            fwvol.VARIABLE_START_ID, fwvol.VAR_ADDED, 0, 7, 0, bytes(16), 0, len(name), 3,
            fwvol.guid_bytes(self.SETUP_VENDOR)) + name + b"old"
        after = fwvol.VariableStore(fwvol.write_variables(bytes(store.data),
                                                          [("CpuSetup", self.SETUP_VENDOR, 7, b"new")]))
        self.assertEqual([("Setup", b"old"), ("CpuSetup", b"new")], [(v.name, v.data) for v in after.variables()])

    def test_a_variable_written_again_leaves_the_old_record_deleted(self):
        once = fwvol.write_variables(read(VARS), [("Setup", self.SETUP_VENDOR, 7, b"old")])
        store = fwvol.VariableStore(fwvol.write_variables(once, [("Setup", self.SETUP_VENDOR, 7, b"new")]))
        records = [(v.data, v.live) for v in store.variables()]
        self.assertEqual([(b"old", False), (b"new", True)], records)


if __name__ == "__main__":
    unittest.main()
