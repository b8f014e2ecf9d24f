#!/usr/bin/env python3
"""Writes the bundled sample data: the example model folders under
examples/models, examples/README.md, and the default volume lists
data/rbvol.txt and data/3dpatchvol.txt.

Run from anywhere: python3 scripts/make_examples.py
The output is the same byte for byte on every run. Before anything is
written, every bitmap file is read back by an independent header check and
the whole tree is checked the way brindleck-check checks it; the script stops
without writing when any example would not give the outcome it is meant to
show. With --check it writes nothing and only tells whether the files on
disk are up to date.
"""

import hashlib
import shutil
import struct
import sys
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MODELS_DIR = "examples/models"  # relative to ROOT
SIZE_LIMIT = 200 * 1024

# Bitmap status codes, with the message the report shows for each.
BMP_OK, BMP_INVALID, BMP_IN_RB_VOL, BMP_IN_PATCH_VOL, BMP_MISSING, BMP_PHOENIX = range(6)
BMP_NAMES = ["bmpOK", "bmpInvalid", "bmpInRBVol", "bmpInPatchVol", "bmpMissing", "bmpPhoenix"]
BMP_MESSAGES = ["", "Invalid BMP Type", "In RB.vol", "In 3dpatch.vol", "Missing", "Phoenix Bitmap"]

# Model status codes and their messages.
MODEL_OK, MODEL_NO_DML, MODEL_NO_DTS, MODEL_MISMATCH, MODEL_BAD_BITMAPS = range(5)
MODEL_NAMES = ["modelOK", "modelNoDML", "modelNoDTS", "modelMismatch", "modelBadBitmaps"]
MODEL_MESSAGES = ["", "No corresponding DML file", "No corresponding DTS file",
                  "DTS & DML files do not match", ""]

# The sixteen standard part bitmaps and their part codes, in search order.
PART_CODES = [
    ("fus.bmp", "0"), ("uwt.bmp", "1"), ("uwb.bmp", "2"), ("mwt.bmp", "3"),
    ("mwb.bmp", "4"), ("lwt.bmp", "5"), ("lwb.bmp", "6"), ("rud.bmp", "7"),
    ("wel.bmp", "8"), ("elt.bmp", "9"), ("elb.bmp", "a"), ("elb1.bmp", "a"),
    ("elt1.bmp", "b"), ("elt2.bmp", "c"), ("uwb-1.bmp", "d"), ("uwb-2.bmp", "e"),
]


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


def padded_width(width):
    """Width rounded up to a multiple of 4 (the remainder keeps the sign of the width)."""
    remainder = abs(width) % 4 * (1 if width >= 0 else -1)
    return width + (4 - remainder) if remainder else width


# ---------------------------------------------------------------------------
# Bitmap file builders

def bmp(width, height, colours_used, bits=8, extra=b"", size_field=None, cut=None):
    """A BMP file with a 40-byte information header and a palette.

    colours_used 0 gives a palette of 256 entries. `extra` is appended after
    the pixel rows, `size_field` overrides the file size field and `cut`
    truncates the finished file.
    """
    colours = colours_used or (256 if bits <= 8 else 0)
    row = (width * bits + 31) // 32 * 4
    rows = abs(height)
    offset = 54 + colours * 4
    palette = b"".join(
        bytes(((i * 37 + 11) % 256, (i * 91 + 7) % 256, (i * 53 + 29) % 256, 0))
        for i in range(colours))
    pixels = bytearray()
    for y in range(rows):
        line = bytearray((x * 3 + y * 5) % 256 for x in range((width * bits + 7) // 8))
        pixels += line + bytes(row - len(line))
    size = offset + len(pixels) + len(extra)
    file_header = struct.pack("<2siHHi", b"BM", size if size_field is None else size_field, 0, 0, offset)
    info_header = struct.pack("<iiihhiiiiii", 40, width, height, 1, bits, 0, len(pixels),
                              2835, 2835, colours_used, 0)
    data = file_header + info_header + palette + bytes(pixels) + extra
    return data if cut is None else data[:cut]


def pbmp(width, height, data_size=None):
    """A Phoenix bitmap: 44-byte header, pixel data, 12 trailing bytes."""
    if data_size is None:
        data_size = padded_width(width) * height
    pixels = bytes((i * 7 + 3) % 256 for i in range(data_size))
    header = struct.pack("<4si4siiiiii4si", b"PBMP", data_size + 32, b"head", 20, 2,
                         width, height, 8, 8, b"data", data_size)
    trailer = b"tail" + struct.pack("<ii", width, height)
    return header + pixels + trailer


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
# Independent header checks (signed 32-bit arithmetic, short files read as zeros)

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


def fits32(*values):
    return all(INT32_MIN <= v <= INT32_MAX for v in values)


def is_valid_bmp(data):
    header = data[:54].ljust(54, b"\x00")
    (kind, file_size, _r1, _r2, pixel_offset, info_size, width, height, planes, bits,
     compression, _image_size, _xres, _yres, colours_used, important) = struct.unpack(
        "<hihhiiiihhiiiiii", header)
    size = len(data)
    colours = 256 if colours_used == 0 else colours_used
    want_offset = colours * 4 + 54
    padded = padded_width(width)
    need = padded * height + pixel_offset
    if not fits32(size, want_offset, padded, padded * height, need):
        return False
    return (kind == 19778 and file_size == size and pixel_offset == want_offset
            and info_size == 40 and planes == 1 and bits == 8 and compression == 0
            and colours < 257 and important < 257 and need <= size)


def is_phoenix_bmp(data):
    header = data[:44].ljust(44, b"\x00")
    (file_tag, length, head_tag, head_length, two, width, height, eight_a, eight_b,
     data_tag, data_size) = struct.unpack("<iiiiiiiiiii", header)
    size = len(data)
    padded = padded_width(width)
    if not fits32(size, padded, padded * height, data_size + 32, data_size + 56):
        return False
    return (file_tag == 0x504D4250 and two == 2 and head_length == 20
            and data_tag == 0x61746164 and eight_a == 8 and eight_b == 8
            and head_tag == 0x64616568 and padded * height == data_size
            and length == data_size + 32 and data_size + 56 == size)


# ---------------------------------------------------------------------------
# The examples

@dataclass
class Bmp:
    """One bitmap name as written in a model file, and the status it gets when
    its file is looked for (for a standard part bitmap: with "Report Default
    Mapped Bmps" ticked; unticked it is not examined and reads bmpOK)."""
    written: str
    outcome: int
    why: str


@dataclass
class Model:
    file: str              # the name the folder holds
    bitmaps: list
    status: tuple          # final model status: (option unticked, option ticked)
    why: str


@dataclass
class BitmapFile:
    name: str
    data: bytes
    form: str              # "bmp", "pbmp" or "invalid"
    what: str


@dataclass
class Folder:
    path: str              # relative to examples/models
    shows: str
    models: list = field(default_factory=list)
    dts: list = field(default_factory=list)
    lone_dts: list = field(default_factory=list)   # DTS files no model claims
    bitmaps: list = field(default_factory=list)


FOLDERS = [
    Folder(
        "clean",
        "A folder with no problem under either option: every model has its DTS "
        "file and every bitmap is found, on disk (BMP or PBMP, whatever the case "
        "of the file name) or in a volume list.",
        models=[
            Model("ABCD1XYZ.DML", [
                Bmp("fus.bmp", BMP_OK, "mapped file 03CD1004.bmp is a valid 8-bit BMP"),
                Bmp("uwt.bmp", BMP_IN_RB_VOL, "no 03CD1104.bmp; uwt.bmp is in rbvol.txt"),
                Bmp("CANOPY.BMP", BMP_OK, "upper case in the model file; canopy.bmp is a valid BMP with 256 colours"),
                Bmp("pilot.bmp", BMP_PHOENIX, "pilot.bmp is a valid PBMP"),
                Bmp("decal.bmp", BMP_IN_RB_VOL, "no file; listed in rbvol.txt only"),
                Bmp("Skin.Bmp", BMP_IN_PATCH_VOL, "mixed case in the model file; no file; listed in 3dpatchvol.txt only"),
                Bmp("hull.bmp", BMP_IN_RB_VOL, "no file; listed in both lists, rbvol.txt wins"),
            ], (MODEL_OK, MODEL_OK), "paired with ABCD8XYZ.DTS"),
            Model("EFGH1XYZ.DML", [
                Bmp("wing.bmp", BMP_OK, "stored as WING.BMP, a valid top-down BMP (negative height)"),
                Bmp("rud.bmp", BMP_PHOENIX, "mapped file 03GH1704.bmp, stored as 03gh1704.bmp, is a valid PBMP"),
                Bmp("wing.bmp", BMP_OK, "named twice: two records"),
            ], (MODEL_OK, MODEL_OK), "paired with EFGH8XYZ.DTS"),
            Model("IJKL1XYZ.DML", [], (MODEL_OK, MODEL_OK),
                  "names no bitmap; paired with IJKL8XYZ.DTS"),
        ],
        dts=["ABCD8XYZ.DTS", "EFGH8XYZ.DTS", "IJKL8XYZ.DTS"],
        bitmaps=[
            BitmapFile("03CD1004.bmp", bmp(10, 10, 16), "bmp", "8-bit BMP 10x10, 16 colours"),
            BitmapFile("canopy.bmp", bmp(8, 4, 0), "bmp", "8-bit BMP 8x4, colours-used 0 = 256 colours"),
            BitmapFile("pilot.bmp", pbmp(10, 10), "pbmp", "PBMP 10x10"),
            BitmapFile("WING.BMP", bmp(6, -5, 4), "bmp", "8-bit BMP 6x-5 (top-down), 4 colours"),
            BitmapFile("03gh1704.bmp", pbmp(6, 3), "pbmp", "PBMP 6x3, rows padded to 8"),
        ],
    ),
    Folder(
        "nested",
        "Holds no model file, only the subfolder hangar: it gets no section of "
        "its own, its subfolders are still checked.",
    ),
    Folder(
        "nested/hangar",
        "A lower-case model file name: abcd2xyz.dml is recorded as ABCD2XYZ.DML, "
        "pairs with abcd8xyz.dts, and its standard part bitmaps map to names "
        "made from the upper-cased file name. Clean under either option.",
        models=[
            Model("abcd2xyz.dml", [
                Bmp("fus.bmp", BMP_OK, "mapped file 03CD1004.bmp is a valid BMP"),
                Bmp("uwb-1.bmp", BMP_PHOENIX, "mapped file 03CD0d00.bmp is a valid PBMP"),
                Bmp("ELB1.BMP", BMP_IN_PATCH_VOL, "no 03CD1a04.bmp; elb1.bmp is in 3dpatchvol.txt"),
                Bmp("glass.bmp", BMP_IN_RB_VOL, "no file; listed in rbvol.txt"),
            ], (MODEL_OK, MODEL_OK), "recorded as ABCD2XYZ.DML, paired with abcd8xyz.dts"),
        ],
        dts=["abcd8xyz.dts"],
        bitmaps=[
            BitmapFile("03CD1004.bmp", bmp(12, 6, 32), "bmp", "8-bit BMP 12x6, 32 colours"),
            BitmapFile("03CD0d00.bmp", pbmp(12, 6), "pbmp", "PBMP 12x6"),
        ],
    ),
    Folder(
        "nested/hangar/old",
        "Three levels down: a model without its DTS file and a DTS file without "
        "its model.",
        models=[
            Model("KLMN1OPQ.DML", [
                Bmp("gear.bmp", BMP_IN_RB_VOL, "no file; listed in rbvol.txt"),
                Bmp("lwt.bmp", BMP_MISSING, "no 03MN1504.bmp and lwt.bmp is in no list"),
            ], (MODEL_NO_DTS, MODEL_NO_DTS),
                  "no KLMN8OPQ.DTS: the missing DTS file overrides the bitmap result"),
        ],
        dts=["QRST8UVW.DTS"],
        lone_dts=["QRST8UVW.DTS"],
    ),
    Folder(
        "problems",
        "A folder with problems: bad bitmaps of every kind, a short model name, "
        "two models that claim one DTS file, a lone DTS file, and a model that "
        "is clean only while \"Report Default Mapped Bmps\" is unticked.",
        models=[
            Model("A.DML", [
                Bmp("fus.bmp", BMP_OK, "a 5-character model name still maps: 03DM1004.bmp is a valid BMP"),
                Bmp("decal.bmp", BMP_IN_RB_VOL, "no file; listed in rbvol.txt"),
            ], (MODEL_NO_DTS, MODEL_NO_DTS),
                  "a name shorter than 9 characters has no DTS name, so A.DTS is not its partner"),
            Model("JKLM1XYZ.DML", [
                Bmp("TAIL.BMP", BMP_INVALID, "tail.bmp is a 24-bit BMP; being listed in rbvol.txt does not help"),
                Bmp("nose.bmp", BMP_INVALID, "nose.bmp is an 8-bit BMP cut short"),
                Bmp("flap.bmp", BMP_INVALID, "flap.bmp is a PBMP whose rows are not padded"),
                Bmp("gone.bmp", BMP_MISSING, "no file and in no list"),
                Bmp("strut.bmp", BMP_IN_PATCH_VOL, "no file; listed in 3dpatchvol.txt"),
                Bmp("fus.bmp", BMP_MISSING, "no 03LM1004.bmp and fus.bmp is in no list"),
            ], (MODEL_BAD_BITMAPS, MODEL_BAD_BITMAPS), "paired with JKLM8XYZ.DTS"),
            Model("MNOP1XYZ.DML", [
                Bmp("uwt.bmp", BMP_INVALID, "mapped file 03OP1104.bmp is a 4-bit BMP"),
                Bmp("rud.bmp", BMP_MISSING, "no 03OP1704.bmp and rud.bmp is in no list"),
                Bmp("panel.bmp", BMP_OK, "panel.bmp is a valid BMP with one byte after its pixels"),
            ], (MODEL_OK, MODEL_BAD_BITMAPS),
                  "paired with MNOP8XYZ.DTS; its only faults are in mapped files"),
            Model("RSTU1XYZ.DML", [
                Bmp("gear.bmp", BMP_IN_RB_VOL, "no file; listed in rbvol.txt"),
            ], (MODEL_OK, MODEL_OK), "claims RSTU8XYZ.DTS first"),
            Model("RSTU2XYZ.DML", [
                Bmp("strut.bmp", BMP_IN_PATCH_VOL, "no file; listed in 3dpatchvol.txt"),
                Bmp("PANEL.BMP", BMP_OK, "panel.bmp is a valid BMP"),
            ], (MODEL_NO_DTS, MODEL_NO_DTS),
                  "its DTS name RSTU8XYZ.DTS was already claimed by RSTU1XYZ.DML"),
        ],
        dts=["A.DTS", "JKLM8XYZ.DTS", "MNOP8XYZ.DTS", "RSTU8XYZ.DTS"],
        lone_dts=["A.DTS"],
        bitmaps=[
            BitmapFile("03DM1004.bmp", bmp(10, 10, 16), "bmp", "8-bit BMP 10x10, 16 colours"),
            BitmapFile("tail.bmp", bmp(10, 10, 0, bits=24), "invalid", "24-bit BMP 10x10, no palette"),
            BitmapFile("nose.bmp", bmp(10, 10, 16, cut=150), "invalid",
                       "8-bit BMP 10x10 cut to 150 bytes (size field reads 238)"),
            BitmapFile("flap.bmp", pbmp(10, 10, data_size=100), "invalid",
                       "PBMP 10x10 with data size 100 instead of 120"),
            BitmapFile("03OP1104.bmp", bmp(10, 10, 16, bits=4), "invalid", "4-bit BMP 10x10, 16 colours"),
            BitmapFile("panel.bmp", bmp(5, 3, 16, extra=b"\x00"), "bmp",
                       "8-bit BMP 5x3, 16 colours, one extra byte counted in its size field"),
        ],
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


def vol_list_text(names):
    return ",," + ",,".join(names) + ",,"


# ---------------------------------------------------------------------------
# Model check of the examples, as the checker does it

def sort_key(name):
    return (name.upper(), name.encode())


def extract_bmp_names(data):
    text = data.lower()
    names, position = [], 0
    while True:
        found = text.find(b".bmp", position)
        if found < 0:
            return names
        start = text.rfind(b"\x00", 0, found) + 1
        names.append(text[start:found + 4].decode("latin-1"))
        position = found + 4


def mapped_bmp_name(name, model_name):
    code = next((c for part, c in PART_CODES if part == name), None)
    if code is None or len(model_name) <= 4:
        return ""
    short = code in ("d", "e")
    return "03" + model_name[2:4] + ("0" if short else "1") + code + ("00.bmp" if short else "04.bmp")


def dts_name_for(model_name):
    if len(model_name) < 9:
        return ""
    return model_name[:4] + "8" + model_name[5:8] + ".DTS"


def check_folder(files, rb_vol, patch_vol, mapped_defaults):
    """[(record name, status, [(name, mapped name, status)])] for one folder."""
    by_lower = {name.lower(): data for name, data in files.items()}
    entries = sorted(files, key=sort_key)
    dml = [n for n in entries if n.lower().endswith(".dml")]
    dts = [n.upper() for n in entries if n.lower().endswith(".dts")]
    records = []
    for file in dml:
        model_name = file.upper()
        bitmaps, all_found = [], True
        for name in extract_bmp_names(files[file]):
            mapped = mapped_bmp_name(name, model_name)
            if mapped and not mapped_defaults:
                bitmaps.append((name, mapped, BMP_OK))
                continue
            data = by_lower.get((mapped or name).lower())
            if data is not None:
                status = (BMP_OK if is_valid_bmp(data)
                          else BMP_PHOENIX if is_phoenix_bmp(data) else BMP_INVALID)
            elif f",,{name},," in rb_vol:
                status = BMP_IN_RB_VOL
            elif f",,{name},," in patch_vol:
                status = BMP_IN_PATCH_VOL
            else:
                status = BMP_MISSING
            all_found = all_found and status not in (BMP_INVALID, BMP_MISSING)
            bitmaps.append((name, mapped, status))
        status = MODEL_OK if all_found else MODEL_BAD_BITMAPS
        partner = dts_name_for(model_name)
        if partner in dts:
            dts.remove(partner)
        else:
            status = MODEL_NO_DTS
        records.append((model_name, status, bitmaps))
    records += [(name, MODEL_NO_DML, []) for name in dts]
    return records


# ---------------------------------------------------------------------------
# Building, verifying and writing

def build_files():
    """{path relative to ROOT: bytes} for everything the script writes."""
    files = {}
    for folder in FOLDERS:
        base = f"{MODELS_DIR}/{folder.path}"
        for model in folder.models:
            label = f"{folder.path}/{model.file}"
            files[f"{base}/{model.file}"] = model_file(label, [b.written for b in model.bitmaps])
        for name in folder.dts:
            files[f"{base}/{name}"] = dts_file(name)
        for bitmap in folder.bitmaps:
            files[f"{base}/{bitmap.name}"] = bitmap.data
    files["data/rbvol.txt"] = vol_list_text(RB_VOL_NAMES).encode("ascii")
    files["data/3dpatchvol.txt"] = vol_list_text(PATCH_VOL_NAMES).encode("ascii")
    return files


def folder_files(files, folder):
    prefix = f"{MODELS_DIR}/{folder.path}/"
    return {p[len(prefix):]: d for p, d in files.items()
            if p.startswith(prefix) and "/" not in p[len(prefix):]}


def verify(files):
    """Raises AssertionError when an example would not show what it is for."""
    for folder in FOLDERS:
        for bitmap in folder.bitmaps:
            valid, phoenix = is_valid_bmp(bitmap.data), is_phoenix_bmp(bitmap.data)
            got = "bmp" if valid else "pbmp" if phoenix else "invalid"
            assert got == bitmap.form, f"{folder.path}/{bitmap.name}: {got}, meant {bitmap.form}"
    assert len(bmp(10, 10, 16)) == 238 and len(pbmp(10, 10)) == 176

    for name in RB_VOL_NAMES + PATCH_VOL_NAMES:
        assert name == name.lower() and "," not in name and name.endswith(".bmp"), name
    rb_vol = files["data/rbvol.txt"].decode("ascii")
    patch_vol = files["data/3dpatchvol.txt"].decode("ascii")
    for text in (rb_vol, patch_vol):
        assert text.startswith(",,") and text.endswith(",,") and ",,," not in text

    for folder in FOLDERS:
        own = folder_files(files, folder)
        names = sorted(own, key=sort_key)
        assert len({n.upper() for n in names}) == len(names), f"{folder.path}: names differ only in case"
        for option, index in ((False, 0), (True, 1)):
            records = check_folder(own, rb_vol, patch_vol, option)
            want_models = sorted(folder.models, key=lambda m: sort_key(m.file))
            want = [(m.file.upper(), m.status[index]) for m in want_models]
            want += [(n.upper(), MODEL_NO_DML) for n in folder.lone_dts]
            assert [(r[0], r[1]) for r in records] == want, f"{folder.path} ({option}): {records}"
            for model, record in zip(want_models, records):
                expected = [b.written.lower() for b in model.bitmaps]
                assert [b[0] for b in record[2]] == expected, f"{model.file}: names {record[2]}"
                for declared, (name, mapped, status) in zip(model.bitmaps, record[2]):
                    meant = BMP_OK if mapped and not option else declared.outcome
                    assert status == meant, f"{folder.path}/{model.file} {name} ({option}): {BMP_NAMES[status]}"

    total = sum(len(d) for p, d in files.items() if p.startswith("examples/"))
    assert total < SIZE_LIMIT, f"examples take {total} bytes"


def outcome_text(status):
    message = BMP_MESSAGES[status]
    return f"{status} `{BMP_NAMES[status]}`" + (f" ({message})" if message else "")


def model_status_text(status):
    message = MODEL_MESSAGES[status]
    return f"{status} `{MODEL_NAMES[status]}`" + (f" ({message})" if message else "")


def readme(files):
    rb_vol = files["data/rbvol.txt"].decode("ascii")
    patch_vol = files["data/3dpatchvol.txt"].decode("ascii")
    out = []
    add = out.append
    add("# Example models\n")
    add("Small made-up model folders that show every bitmap outcome and every model "
        "status the checker reports. Everything here, and the default volume lists "
        "`data/rbvol.txt` and `data/3dpatchvol.txt` that the build places beside the "
        "executables, is written by `scripts/make_examples.py` (run `python3 "
        "scripts/make_examples.py` from the repository root; `--check` tells whether "
        "the files are up to date). Do not edit the files by hand.\n")
    add("`scripts/run_examples.sh` builds the checker and shows the coloured report "
        "of the whole tree. Once built:\n")
    add("    build/checker/brindleck-check --tree examples/models")
    add("    build/checker/brindleck-check --mapped-defaults --tree examples/models")
    add("    build/checker/brindleck-check -o report.rtf --tree examples/models\n")
    add("The run ends with exit status 1, since the tree has problems. Sections, in "
        "this order: `/clean/`, `/nested/hangar/`, `/nested/hangar/old/`, "
        "`/problems/` (`nested` itself holds no model file and has no section). "
        "`--folder examples/models/clean` alone ends with "
        "\"Congratulations - a clean bill of health\". With `--problems-only` the "
        "clean sections and the lines of models and bitmaps without a problem are "
        "left out.\n")
    add("Model files are binary filler with each bitmap name between zero bytes, "
        "some in upper or mixed case (`CANOPY.BMP` in the file is the bitmap "
        "`canopy.bmp`). DTS files are paired by name only and hold a few bytes. "
        "Bitmap files are found whatever the case of their names (`WING.BMP` for "
        "`wing.bmp`, `03gh1704.bmp` for `03GH1704.bmp`).\n")
    add("## Folders\n")
    for folder in FOLDERS:
        add(f"- `{folder.path}/`: {folder.shows}")
    add("")
    add("## Models\n")
    add("Status with \"Report Default Mapped Bmps\" unticked (the default) and ticked. "
        "Status 3 `modelMismatch` never arises: a DTS file is paired by its name alone.\n")
    add("| Folder | Model file | Recorded as | Unticked | Ticked | Why |")
    add("|---|---|---|---|---|---|")
    for folder in FOLDERS:
        for model in sorted(folder.models, key=lambda m: sort_key(m.file)):
            add(f"| `{folder.path}/` | `{model.file}` | {model.file.upper()} | "
                f"{model_status_text(model.status[0])} | {model_status_text(model.status[1])} | {model.why} |")
        for name in folder.lone_dts:
            add(f"| `{folder.path}/` | `{name}` | {name.upper()} | "
                f"{model_status_text(MODEL_NO_DML)} | {model_status_text(MODEL_NO_DML)} | no model file claims it |")
    add("")
    add("## Bitmaps\n")
    add("In the order of the model file. A bitmap with a mapped name is not examined "
        "while \"Report Default Mapped Bmps\" is unticked (it reads 0 `bmpOK` and the "
        "report shows its name only); ticked, its mapped name is looked for on disk "
        "and its own name in the lists.\n")
    add("| Folder | Model | In the file | Bitmap | Mapped name | Unticked | Ticked | Why |")
    add("|---|---|---|---|---|---|---|---|")
    for folder in FOLDERS:
        own = folder_files(files, folder)
        ticked = {r[0]: r[2] for r in check_folder(own, rb_vol, patch_vol, True)}
        for model in sorted(folder.models, key=lambda m: sort_key(m.file)):
            for declared, (name, mapped, status) in zip(model.bitmaps, ticked[model.file.upper()]):
                unticked = "not examined" if mapped else outcome_text(status)
                add(f"| `{folder.path}/` | {model.file.upper()} | `{declared.written}` | `{name}` | "
                    f"{f'`{mapped}`' if mapped else ''} | {unticked} | {outcome_text(status)} | {declared.why} |")
    add("")
    add("## Bitmap files\n")
    add("| File | Form | Content | Size |")
    add("|---|---|---|---|")
    forms = {"bmp": "valid 8-bit BMP", "pbmp": "valid PBMP", "invalid": "neither"}
    for folder in FOLDERS:
        for bitmap in folder.bitmaps:
            add(f"| `{folder.path}/{bitmap.name}` | {forms[bitmap.form]} | {bitmap.what} | {len(bitmap.data)} bytes |")
    add("")
    add("## Volume lists\n")
    add("`data/rbvol.txt` and `data/3dpatchvol.txt` are single lines of lower-case "
        "names in the form `,,name1,,name2,,...,,`: made-up scenery and part names, "
        "plus the names the examples rely on:\n")
    add(f"- `rbvol.txt` ({len(RB_VOL_NAMES)} names): " + ", ".join(
        f"`{n}`" for n in RB_VOL_NAMES[RB_VOL_NAMES.index('uwt.bmp'):]))
    add(f"- `3dpatchvol.txt` ({len(PATCH_VOL_NAMES)} names): " + ", ".join(
        f"`{n}`" for n in PATCH_VOL_NAMES[PATCH_VOL_NAMES.index('skin.bmp'):]))
    return "\n".join(out) + "\n"


def main(argv):
    check_only = argv[1:] == ["--check"]
    if argv[1:] and not check_only:
        print("usage: make_examples.py [--check]", file=sys.stderr)
        return 2
    files = build_files()
    try:
        verify(files)
    except AssertionError as error:
        print(f"make_examples.py: example data is wrong, nothing written: {error}", file=sys.stderr)
        return 1
    files["examples/README.md"] = readme(files).encode("utf-8")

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
