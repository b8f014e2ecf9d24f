#!/usr/bin/env python3
"""Writes a large synthetic data tree for the benchmarks.

    python3 scripts/make_bench_tree.py OUT --models 20000

OUT receives:
  tree/gNN/fNNN/   folders of model files (.DML, 5-50 KB of binary bytes with
                   zero-delimited bitmap names), their DTS partners (some
                   missing, some left over) and the bitmaps the models of the
                   folder share: valid 8-bit BMPs, PBMPs, invalid files, files
                   whose names differ from the models' names in case, and
                   default mapped bitmaps; other names are missing or found
                   only in the volume lists
  lists/           rbvol.txt and 3dpatchvol.txt of a realistic size
                   (thousands of names)
  lists-large/     the same with a 100,000-name rbvol.txt

The output depends only on the arguments: the same arguments give the same
bytes on every run and every machine. OUT may not lie inside the repository.
"""

import argparse
import hashlib
import re
import struct
import sys
from pathlib import Path

from sample_files import PART_CODES, bmp, list_text, pbmp

REPO = Path(__file__).resolve().parent.parent

MODEL_MIN_BYTES = 5 * 1024
MODEL_MAX_BYTES = 50 * 1024
RB_LIST_NAMES = 6000
PATCH_LIST_NAMES = 2000
LARGE_LIST_NAMES = 100_000

MASK64 = (1 << 64) - 1


def mix(*values):
    """A 64-bit number that depends only on `values` (splitmix64 steps)."""
    h = 0x9E3779B97F4A7C15
    for value in values:
        if isinstance(value, str):
            value = int.from_bytes(hashlib.blake2b(value.encode(), digest_size=8).digest(), "little")
        h = (h ^ (value & MASK64)) * 0xBF58476D1CE4E5B9 & MASK64
        h = (h ^ (h >> 31)) * 0x94D049BB133111EB & MASK64
        h ^= h >> 29
    return h


def filler_pool(size):
    """Binary bytes much like a model's geometry: about one byte in five is
    zero, and ".bmp" never occurs in any case, so the only names a model holds
    are the ones written on purpose."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(b"bench-filler/%d" % counter).digest()
        counter += 1
    zeros = bytes(0 if b < 52 else b for b in range(256))
    pool = bytes(out[:size]).translate(zeros)
    return re.sub(rb"(?i)\.bmp", b"/bmp", pool)


# ---------------------------------------------------------------------------
# Bitmap files (pixels are never read by the checker: rows are zero bytes)

def invalid_bitmap(h):
    """Neither form: a 24-bit BMP, a BMP cut short, or bytes of no format."""
    kind = h % 3
    if kind == 0:
        return bmp(16, 16, bits=24, blank=True)
    if kind == 1:
        return bmp(32, 32, blank=True, cut=600)
    return hashlib.sha256(b"junk/%d" % h).digest() * 8


def bitmap_size(h):
    return 8 << (h % 4), 8 << ((h >> 2) % 4)  # 8 to 64 pixels each way


# ---------------------------------------------------------------------------
# Names

def model_stem(index, folder_tag):
    """Eight characters: two letters and two digits (the characters that
    default mapped names take), "1", then three characters of the folder."""
    letters = chr(65 + index // 100 // 26 % 26) + chr(65 + index // 100 % 26)
    return f"{letters}{index % 100:02d}1{folder_tag}"


def dts_name(stem):
    return stem[:4] + "8" + stem[5:8] + ".DTS"


def mapped_name(part_code, stem):
    low = part_code in ("d", "e")
    return "03" + stem[2:4] + ("0" if low else "1") + part_code + ("00.bmp" if low else "04.bmp")


def folder_tag(folder):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return "".join(digits[folder // 36 ** i % 36] for i in (2, 1, 0))


def vol_name(k):
    return f"vol{k:05d}.bmp"


def patch_name(k):
    return f"patch{k:04d}.bmp"


def pool_name(k):
    return f"tex{k:03d}.bmp"


# What lies in a folder under a pool name, by the name's roll (0-99).
def pool_kind(roll):
    if roll < 55:
        return "bmp"
    if roll < 65:
        return "bmp-case"
    if roll < 77:
        return "pbmp"
    if roll < 85:
        return "invalid"
    return "none"


def listed_pool_name(k):
    """Some pool names are listed in rbvol.txt too, so a missing file may
    still be found."""
    return k % 7 == 3


# ---------------------------------------------------------------------------
# Files

class Writer:
    def __init__(self, root):
        self.root = root
        self.files = 0
        self.bytes = 0

    def write(self, relative, data):
        path = self.root / relative
        with open(path, "wb") as out:
            out.write(data)
        self.files += 1
        self.bytes += len(data)


def model_bytes(label, stem, names, pool):
    """A made-up model format: a header, a bitmap table near the start, then
    geometry with more names spread through it; every name stands between
    zero bytes, some written in capitals."""
    h = mix(label)
    size = MODEL_MIN_BYTES + h % (MODEL_MAX_BYTES - MODEL_MIN_BYTES + 1)
    table_count = (len(names) * 2 + 2) // 3
    table, spread = names[:table_count], names[table_count:]

    parts = [b"DMLX", struct.pack("<HHI", 3, len(names), size), stem.encode("ascii") + b"\0"]
    for index, name in enumerate(table):
        parts.append(b"\0" + name + b"\0" + struct.pack("<HH", index, 0x4D54))
    head = b"".join(parts)

    body_size = max(size - len(head) - sum(len(n) + 2 for n in spread), 64)
    start = mix(label, 1) % (len(pool) - body_size)
    body = pool[start:start + body_size]
    # The spread names go at even steps through the geometry.
    pieces = [head]
    step = body_size // (len(spread) + 1)
    at = 0
    for name in spread:
        pieces.append(body[at:at + step])
        pieces.append(b"\0" + name + b"\0")
        at += step
    pieces.append(body[at:])
    data = b"".join(pieces)
    assert data.lower().count(b".bmp") == sum(n.lower().count(b".bmp") for n in names), label
    return data


def model_names(seed, folder, index, stem, bitmaps_per_model, pool_size):
    """The bitmap names a model holds, as written in the file."""
    names = []
    h = mix(seed, folder, index)
    # Standard parts first, as a model's main surfaces usually are.
    for j in range(2):
        part = PART_CODES[mix(h, "part", j) % len(PART_CODES)][0]
        names.append(part.upper() if mix(h, "upper", j) % 3 == 0 else part)
    # Shared bitmaps of the folder: each model takes a run of the pool.
    first = mix(h, "pool") % pool_size
    for j in range(max(bitmaps_per_model - 4, 1)):
        names.append(pool_name((first + j * 3) % pool_size))
    # A name the volume lists may know, and now and then one nobody knows.
    roll = mix(h, "extra") % 100
    if roll < 45:
        names.append(vol_name(mix(h, "vol") % (RB_LIST_NAMES + 2000)))
    elif roll < 70:
        names.append(patch_name(mix(h, "patch") % (PATCH_LIST_NAMES + 500)))
    elif roll < 85:
        names.append(f"lost{mix(h, 'lost') % 1000:03d}.bmp")
    else:
        names.append(pool_name(first).upper())
    # A repeated name, and a name with a stray byte before it.
    if mix(h, "repeat") % 4 == 0:
        names.append(names[2])
    if mix(h, "stray") % 25 == 0:
        names.append("#" + pool_name(first))
    return [n.encode("ascii") for n in names]


def write_folder(writer, seed, folder, relative, model_count, first_model, bitmaps_per_model, pool):
    tag = folder_tag(folder)
    pool_size = max(bitmaps_per_model * 3, 8)
    (writer.root / relative).mkdir(parents=True, exist_ok=True)

    # The shared bitmaps, some under names that differ in case.
    for k in range(pool_size):
        roll = mix(seed, folder, "kind", k) % 100
        kind = pool_kind(roll)
        name = pool_name(k)
        w, h = bitmap_size(mix(seed, folder, "size", k))
        if kind == "bmp":
            writer.write(relative / name, bmp(w, h, 0 if roll % 2 else 16, blank=True))
        elif kind == "bmp-case":
            writer.write(relative / (name.upper() if roll % 2 else name.capitalize()), bmp(w, h, blank=True))
        elif kind == "pbmp":
            writer.write(relative / name, pbmp(w, h, blank=True))
        elif kind == "invalid":
            writer.write(relative / name, invalid_bitmap(mix(seed, folder, "junk", k)))

    for index in range(model_count):
        stem = model_stem(index, tag)
        names = model_names(seed, folder, index, stem, bitmaps_per_model, pool_size)
        h = mix(seed, folder, index, "files")
        file_name = stem + ".DML"
        if h % 100 < 15:
            file_name = file_name.lower()
        writer.write(relative / file_name, model_bytes(f"{seed}/{folder}/{index}", stem, names, pool))
        if h % 100 < 90 or h % 100 >= 97:
            writer.write(relative / dts_name(stem), b"DTSX" + stem.encode("ascii") + b"\0" * 180)
        # Default mapped bitmaps for half of the models.
        if (h >> 8) % 2 == 0:
            for name in names[:2]:
                code = dict(PART_CODES).get(name.decode("ascii").lower())
                if code is not None:
                    writer.write(relative / mapped_name(code, stem), bmp(32, 32, blank=True))
    # Now and then a DTS file that no model claims.
    if mix(seed, folder, "lone") % 10 < 3:
        writer.write(relative / f"ZZ{folder % 100:02d}8{tag}.DTS", b"DTSX" + b"\0" * 60)
    return first_model + model_count


def write_lists(writer, pool_size):
    listed_pool = [pool_name(k) for k in range(pool_size) if listed_pool_name(k)]
    patch = [patch_name(k) for k in range(PATCH_LIST_NAMES)]
    for folder, rb_count in (("lists", RB_LIST_NAMES), ("lists-large", LARGE_LIST_NAMES)):
        (writer.root / folder).mkdir(parents=True, exist_ok=True)
        rb = [vol_name(k) for k in range(rb_count)]
        # The listed pool names stand among the others, not at one end.
        for i, name in enumerate(listed_pool):
            rb.insert((i * 997) % len(rb), name)
        writer.write(Path(folder) / "rbvol.txt", list_text(rb))
        writer.write(Path(folder) / "3dpatchvol.txt", list_text(patch))


def main():
    global MODEL_MIN_BYTES, MODEL_MAX_BYTES
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", type=Path, help="folder to write into (created; must not exist or be empty)")
    parser.add_argument("--models", type=int, default=20000, help="number of model files (default 20000)")
    parser.add_argument("--models-per-folder", type=int, default=50, help="default 50")
    parser.add_argument("--bitmaps-per-model", type=int, default=12, help="names per model, about (default 12)")
    parser.add_argument("--folders-per-group", type=int, default=10, help="folders under each gNN (default 10)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--model-bytes", default=f"{MODEL_MIN_BYTES}-{MODEL_MAX_BYTES}",
                        help=f"size range of the model files, MIN-MAX (default {MODEL_MIN_BYTES}-{MODEL_MAX_BYTES})")
    args = parser.parse_args()
    try:
        MODEL_MIN_BYTES, MODEL_MAX_BYTES = (int(part) for part in args.model_bytes.split("-"))
    except ValueError:
        sys.exit(f"{sys.argv[0]}: --model-bytes takes MIN-MAX")
    if not 0 < MODEL_MIN_BYTES <= MODEL_MAX_BYTES:
        sys.exit(f"{sys.argv[0]}: --model-bytes takes 0 < MIN <= MAX")

    out = args.out.resolve()
    if out == REPO or REPO in out.parents:
        sys.exit(f"{sys.argv[0]}: {out} lies inside the repository; give a folder outside it")
    if out.exists() and any(out.iterdir()):
        sys.exit(f"{sys.argv[0]}: {out} is not empty")
    if args.models < 1 or args.models_per_folder < 1 or args.bitmaps_per_model < 1 or args.folders_per_group < 1:
        sys.exit(f"{sys.argv[0]}: counts must be positive")
    out.mkdir(parents=True, exist_ok=True)

    writer = Writer(out)
    pool = filler_pool(1 << 21)
    written = 0
    folder = 0
    while written < args.models:
        count = min(args.models_per_folder, args.models - written)
        relative = Path("tree") / f"g{folder // args.folders_per_group:02d}" / f"f{folder:03d}"
        written = write_folder(writer, args.seed, folder, relative, count, written, args.bitmaps_per_model, pool)
        folder += 1
    write_lists(writer, max(args.bitmaps_per_model * 3, 8))
    print(f"{out}: {written} models in {folder} folders, {writer.files} files, "
          f"{writer.bytes / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
