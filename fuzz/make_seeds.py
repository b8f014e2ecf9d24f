#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

Each seed is a small input laid out as its target reads it; the fuzzers find
the rest. FuzzedDataProvider takes whole-number choices from the end of an
input and strings from its start, and a string it is asked for ends at a
backslash followed by any other byte.
"""

import pathlib
import shutil
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scripts"))
from sample_files import bmp, pbmp  # noqa: E402

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def le32(v):
    return struct.pack("<i", v)


def model_scan_seed(model, choices, piece, flags):
    # The end holds, read backwards: flags, piece length, one choice per name.
    return model + bytes(reversed(choices)) + bytes([piece - 1, flags])


def header_seed(start, choice, size=0):
    return start + struct.pack(">q", size) + bytes([choice])


def rtf_names(*names):
    return b"\\x".join(n.replace(b"\\", b"\\\\") for n in names)


SEEDS = {
    "fuzz_model_scan": {
        "names": model_scan_seed(b"\x01\x02hdr\0fus.bmp\0WING.BMP\0tail.Bmp\0a.bmp.bmp\0x",
                                 [0x01, 0x02, 0x03 | 0x40, 0x08, 0x10, 0x05, 0x00, 0x00], 4, 0x01),
        "mapped": model_scan_seed(b"\0uwb-1.bmp\0elb.bmp\0elb1.bmp\0rud.bmp\0",
                                  [0x01, 0x0A, 0x06, 0x70, 0, 0, 0, 0], 64, 0x09),
        "unticked": model_scan_seed(b"\0fus.bmp\0gone.bmp", [0x08, 0x10, 0, 0, 0, 0, 0, 0], 2, 0x02),
        "no-zero": model_scan_seed(b"path/to/x.bmp and more.BMP", [0x03 | 0x80, 0, 0, 0, 0, 0, 0, 0], 1, 0x06),
        "empty": model_scan_seed(b"", [0] * 8, 1, 0),
    },
    "fuzz_bitmap_headers": {
        "bmp": header_seed(bmp(4, 4)[:54], 1),
        "bmp-16-colours": header_seed(bmp(5, 3, 16)[:54], 1),
        "pbmp": header_seed(pbmp(4, 4)[:44], 2),
        "pbmp-odd-width": header_seed(pbmp(7, 2)[:44], 2),
        "short": header_seed(b"BM\x10", 0),
        "negative": header_seed(bmp(4, 4)[:18] + le32(-5) + le32(-4) + bmp(4, 4)[26:54], 5, 255),
    },
    "fuzz_vol_list": {
        "list": b",,a.bmp,,b.bmp,,\r\n,,c d.bmp,,\\x" + b"\x01\x00\x05\x01\x0a\x00" + b"a.bmp\\x",
        "commas": b",,,,a,,,b,,,,\\x" + b"\x01\x02\x03\x04\x05\x06",
        "nul": b",,a\0b,,\0,,\\x" + b"a\0b\\x" + b"\x00",
    },
    "fuzz_rtf_round_trip": {
        "names": rtf_names(b"Models/Old Stuff/", b"ABCD1XYZ.DML", b"03CD1004.bmp", b"fus.bmp", b"wing.bmp"),
        "awkward": rtf_names(b"2024 {x}\\y/", b" sp\xc3\xa9ce\n", b"\xf0\x9f\x98\x80", b"a\x80\xff}.bmp",
                             b"\x01\x7f{\\"),
        "leading": rtf_names(b" 1", b"-5", b"\\'41", b"\\u233?", b"\\par"),
        "report": (b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss MS Sans Serif;}}{\\colortbl\\red0\\green0\\blue0;"
                   b"\\red255\\green0\\blue0;}\\pard\\tx3550\\plain\\f2\\fs20\\cf0/\\par\\cf1  A.DML\\tab Missing"
                   b"\\par{\\uc2\\u-10179?\\u-8704?\\'e9\\bin3 {}x}}"),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = CORPUS / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
