#!/usr/bin/env python3
"""Writes the bundled sample inputs: the example model folders under
examples/models and the default volume lists data/rbvol.txt and
data/3dpatchvol.txt.

Run from anywhere: python3 scripts/make_examples.py
The output is the same byte for byte on every run. With --check it writes
nothing and only tells whether the files on disk are up to date.

Only inputs are made here. What each example is meant to show is told in
examples/README.md; what the checker reports for them, under each option, is
committed in tests/golden and compared by tests/examples_golden_test.cpp.
After a change here, run scripts/update_golden.sh and read the difference.
"""

import hashlib
import shutil
import struct
import sys
from dataclasses import dataclass, field
from pathlib import Path

from sample_files import bmp, list_text, pbmp

ROOT = Path(__file__).resolve().parent.parent
MODELS_DIR = "examples/models"  # relative to ROOT
SIZE_LIMIT = 200 * 1024


# ---------------------------------------------------------------------------
# Deterministic bytes

def filler(label, length):
    """`length` bytes that look random but depend only on `label`."""
    out = bytearray()
    counter = 0
    while len(out) < length:
        out += hashlib.sha256(f"{label}/{counter}".encode()).digest()
        counter += 1
    return bytes(out[:length])


def model_file(label, written_names):
    """A model file: a small made-up header, then each bitmap name between zero
    bytes, with binary filler around the names."""
    body = bytearray(b"DMLX" + struct.pack("<HHI", 3, len(written_names), 0x10))
    body += struct.pack("<3f", 1.5, -0.25, 8.0)
    body += filler(f"{label}/head", 24)
    for index, name in enumerate(written_names):
        body += filler(f"{label}/{index}", 11 + index % 5)
        body += b"\x00" + name.encode("ascii") + b"\x00"
        body += struct.pack("<HH", index, 0x4D54)
    body += filler(f"{label}/tail", 17)
    return bytes(body)


def dts_file(name):
    return b"DTSX" + struct.pack("<H", 1) + name.encode("ascii") + b"\x00"


# ---------------------------------------------------------------------------
# The examples

@dataclass
class Folder:
    path: str                                     # relative to examples/models
    models: dict = field(default_factory=dict)    # file name: bitmap names as written in it
    dts: list = field(default_factory=list)
    bitmaps: dict = field(default_factory=dict)   # file name: bytes


FOLDERS = [
    Folder(
        "clean",
        models={
            "ABCD1XYZ.DML": ["fus.bmp", "uwt.bmp", "CANOPY.BMP", "pilot.bmp", "decal.bmp", "Skin.Bmp",
                             "hull.bmp"],
            "EFGH1XYZ.DML": ["wing.bmp", "rud.bmp", "wing.bmp"],
            "IJKL1XYZ.DML": [],
        },
        dts=["ABCD8XYZ.DTS", "EFGH8XYZ.DTS", "IJKL8XYZ.DTS"],
        bitmaps={
            "03CD1004.bmp": bmp(10, 10, 16),
            "canopy.bmp": bmp(8, 4, 0),        # 256 colours
            "pilot.bmp": pbmp(10, 10),
            "WING.BMP": bmp(6, -5, 4),         # top-down
            "03gh1704.bmp": pbmp(6, 3),        # rows padded to 8
        },
    ),
    Folder(
        "nested/hangar",
        models={
            "abcd2xyz.dml": ["fus.bmp", "uwb-1.bmp", "ELB1.BMP", "glass.bmp"],
        },
        dts=["abcd8xyz.dts"],
        bitmaps={
            "03CD1004.bmp": bmp(12, 6, 32),
            "03CD0d00.bmp": pbmp(12, 6),
        },
    ),
    Folder(
        "nested/hangar/old",
        models={
            "KLMN1OPQ.DML": ["gear.bmp", "lwt.bmp"],
        },
        dts=["QRST8UVW.DTS"],
    ),
    Folder(
        "problems",
        models={
            "A.DML": ["fus.bmp", "decal.bmp"],
            "JKLM1XYZ.DML": ["TAIL.BMP", "nose.bmp", "flap.bmp", "gone.bmp", "strut.bmp", "fus.bmp"],
            "MNOP1XYZ.DML": ["uwt.bmp", "rud.bmp", "panel.bmp"],
            "RSTU1XYZ.DML": ["gear.bmp"],
            "RSTU2XYZ.DML": ["strut.bmp", "PANEL.BMP"],
        },
        dts=["A.DTS", "JKLM8XYZ.DTS", "MNOP8XYZ.DTS", "RSTU8XYZ.DTS"],
        bitmaps={
            "03DM1004.bmp": bmp(10, 10, 16),
            "tail.bmp": bmp(10, 10, 0, bits=24),
            "nose.bmp": bmp(10, 10, 16, cut=150),              # size field still reads 238
            "flap.bmp": pbmp(10, 10, data_size=100),           # rows not padded
            "03OP1104.bmp": bmp(10, 10, 16, bits=4),
            "panel.bmp": bmp(5, 3, 16, extra=b"\x00"),         # one byte after the pixels
        },
    ),
]

# Names of our own made-up volume contents, plus the names the examples list.
RB_VOL_NAMES = [
    "sky01.bmp", "sky02.bmp", "cloud1.bmp", "cloud2.bmp", "sea.bmp", "sand.bmp",
    "grass1.bmp", "grass2.bmp", "field.bmp", "forest.bmp", "road.bmp", "runway.bmp",
    "tarmac.bmp", "hangar1.bmp", "tower.bmp", "tent.bmp", "crate.bmp", "barrel.bmp",
    "fence.bmp", "tree1.bmp", "tree2.bmp", "bush.bmp", "rock.bmp", "river.bmp",
    "bridge.bmp", "house1.bmp", "house2.bmp", "roof.bmp", "brick.bmp", "metal1.bmp",
    "metal2.bmp", "wood.bmp", "prop1.bmp", "prop2.bmp", "wheel.bmp", "tyre.bmp",
    "smoke.bmp", "flame.bmp", "flag.bmp", "shadow.bmp",
    # used by the examples
    "uwt.bmp", "decal.bmp", "hull.bmp", "glass.bmp", "gear.bmp", "tail.bmp",
]
PATCH_VOL_NAMES = [
    "sky03.bmp", "dusk.bmp", "night.bmp", "snow.bmp", "ice.bmp", "mud.bmp",
    "hangar2.bmp", "hangar3.bmp", "cockpit1.bmp", "cockpit2.bmp", "gauge1.bmp",
    "gauge2.bmp", "gauge3.bmp", "stick.bmp", "seat.bmp", "belt.bmp", "exhaust.bmp",
    "cowl.bmp", "spinner.bmp", "strut1.bmp", "cable.bmp", "lamp.bmp", "marker.bmp",
    "stripe.bmp", "roundel1.bmp", "roundel2.bmp", "number1.bmp", "number2.bmp",
    # used by the examples
    "skin.bmp", "hull.bmp", "elb1.bmp", "strut.bmp",
]


# ---------------------------------------------------------------------------
# Building and writing

def build_files():
    """{path relative to ROOT: bytes} for everything the script writes."""
    files = {}
    for folder in FOLDERS:
        base = f"{MODELS_DIR}/{folder.path}"
        for name, written_names in folder.models.items():
            files[f"{base}/{name}"] = model_file(f"{folder.path}/{name}", written_names)
        for name in folder.dts:
            files[f"{base}/{name}"] = dts_file(name)
        for name, data in folder.bitmaps.items():
            files[f"{base}/{name}"] = data
    files["data/rbvol.txt"] = list_text(RB_VOL_NAMES)
    files["data/3dpatchvol.txt"] = list_text(PATCH_VOL_NAMES)
    return files


def check_inputs(files):
    """Raises AssertionError when the inputs are not well formed."""
    for folder in FOLDERS:
        names = list(folder.models) + folder.dts + list(folder.bitmaps)
        assert len({n.upper() for n in names}) == len(names), f"{folder.path}: names differ only in case"
    for name in RB_VOL_NAMES + PATCH_VOL_NAMES:
        assert name == name.lower() and "," not in name and name.endswith(".bmp"), name
    total = sum(len(d) for p, d in files.items() if p.startswith("examples/"))
    assert total < SIZE_LIMIT, f"examples take {total} bytes"


def main(argv):
    check_only = argv[1:] == ["--check"]
    if argv[1:] and not check_only:
        print("usage: make_examples.py [--check]", file=sys.stderr)
        return 2
    files = build_files()
    try:
        check_inputs(files)
    except AssertionError as error:
        print(f"make_examples.py: example data is wrong, nothing written: {error}", file=sys.stderr)
        return 1

    if check_only:
        on_disk = {str(p.relative_to(ROOT)) for p in (ROOT / MODELS_DIR).rglob("*") if p.is_file()}
        wanted = {p for p in files if p.startswith(MODELS_DIR + "/")}
        stale = sorted(on_disk ^ wanted)
        stale += sorted(p for p, d in files.items()
                        if not (ROOT / p).is_file() or (ROOT / p).read_bytes() != d)
        for path in stale:
            print(f"out of date: {path}", file=sys.stderr)
        return 1 if stale else 0

    shutil.rmtree(ROOT / MODELS_DIR, ignore_errors=True)
    for path in sorted(files):
        target = ROOT / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(files[path])
    print(f"wrote {len(files)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
