#!/usr/bin/env python3
"""Writes the hostile inputs of the lead search, for its figures.

    python3 scripts/make_lead_cases.py OUT

OUT receives (about 140 MB, 50,000 files):
  big/      lists/ with a 98 MB rbvol.txt of 7,000,000 random eight-character
            names, m/MODEL.DML naming 200 bitmaps neither listed nor there
  prefix/   lists/ with 1,000,000 names sharing their first 12 bytes
            (texture_0000001.bmp ...), m200/ and m400/ each a MODEL.DML
            naming that many missing names of the same shape
  folder/   f/ with 50,000 empty bitmaps (bmp00000.bmp ...) and a MODEL.DML
            naming 5,000 missing ones (bmp50000.bmp ...); lists/ lists nothing

The same bytes for the same OUT, every time.
"""
import os
import random
import sys


def model(path, names):
    with open(path, "wb") as f:
        f.write(b"\0" + b"\0".join(n.encode() for n in names) + b"\0")


def lists(folder, rb_text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "rbvol.txt"), "w") as f:
        f.write(rb_text)
    with open(os.path.join(folder, "3dpatchvol.txt"), "w") as f:
        f.write(",,")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    letters = "abcdefghijklmnopqrstuvwxyz0123456789"
    r = random.Random(6)
    word = lambda: "".join(r.choice(letters) for _ in range(8)) + ".bmp"
    lists(f"{root}/big/lists", ",," + "".join(word() + ",," for _ in range(7_000_000)))
    os.makedirs(f"{root}/big/m", exist_ok=True)
    model(f"{root}/big/m/MODEL.DML", [word() for _ in range(200)])

    lists(f"{root}/prefix/lists", ",," + "".join("texture_%07d.bmp,," % i for i in range(1, 1_000_001)))
    for n in (200, 400):
        os.makedirs(f"{root}/prefix/m{n}", exist_ok=True)
        model(f"{root}/prefix/m{n}/MODEL.DML", ["texture_%07d.bmp" % (2_000_000 + 7919 * i) for i in range(n)])

    lists(f"{root}/folder/lists", ",,")
    os.makedirs(f"{root}/folder/f", exist_ok=True)
    for i in range(50_000):
        open(f"{root}/folder/f/bmp{i:05d}.bmp", "wb").close()
    model(f"{root}/folder/f/MODEL.DML", ["bmp%05d.bmp" % (50_000 + i) for i in range(5_000)])


if __name__ == "__main__":
    main()
