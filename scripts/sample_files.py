"""Pieces shared by the scripts that write sample inputs (make_examples.py,
make_bench_tree.py and fuzz/make_seeds.py): the standard part bitmaps with
their part codes, the BMP and PBMP file builders, and the volume list form.

Only inputs are made here; what the checker makes of them is the checker's
business, and tests/golden holds its answers for the bundled examples.
"""

import struct

# The sixteen standard part bitmaps, in the order they are searched, and the
# part code each gives its default mapped name. The checker holds the same
# table (kStandardParts, in model_check/); keep the two alike. Only the
# benchmark trees use this copy: the examples name their mapped bitmap files
# outright, so the golden test checks the checker's table against them.
PART_CODES = [
    ("fus.bmp", "0"), ("uwt.bmp", "1"), ("uwb.bmp", "2"), ("mwt.bmp", "3"),
    ("mwb.bmp", "4"), ("lwt.bmp", "5"), ("lwb.bmp", "6"), ("rud.bmp", "7"),
    ("wel.bmp", "8"), ("elt.bmp", "9"), ("elb.bmp", "a"), ("elb1.bmp", "a"),
    ("elt1.bmp", "b"), ("elt2.bmp", "c"), ("uwb-1.bmp", "d"), ("uwb-2.bmp", "e"),
]


def padded_width(width):
    """A positive width rounded up to a multiple of 4."""
    return (width + 3) // 4 * 4


def bmp(width, height, colours_used=0, bits=8, *, blank=False, extra=b"", size_field=None, cut=None):
    """A BMP file: 14-byte file header, 40-byte information header, palette,
    pixel rows padded to 4 bytes.

    colours_used 0 gives 256 palette entries at 8 bits or fewer, none above.
    A negative height gives a top-down bitmap. With `blank` the palette and
    pixels are zero bytes, otherwise a fixed pattern. `extra` is appended
    after the rows and counted in the size field, `size_field` overrides
    that field, and `cut` truncates the finished file.
    """
    colours = colours_used or (256 if bits <= 8 else 0)
    row = (width * bits + 31) // 32 * 4
    rows = abs(height)
    offset = 54 + colours * 4
    if blank:
        palette = bytes(colours * 4)
        pixels = bytes(row * rows)
    else:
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


def pbmp(width, height, data_size=None, *, blank=False):
    """A Phoenix bitmap: 44-byte header, pixel data, 12 trailing bytes
    ("tail", width, height). data_size defaults to the padded rows; with
    `blank` the pixels are zero bytes, otherwise a fixed pattern."""
    if data_size is None:
        data_size = padded_width(width) * height
    pixels = bytes(data_size) if blank else bytes((i * 7 + 3) % 256 for i in range(data_size))
    header = struct.pack("<4si4siiiiii4si", b"PBMP", data_size + 32, b"head", 20, 2,
                         width, height, 8, 8, b"data", data_size)
    trailer = b"tail" + struct.pack("<ii", width, height)
    return header + pixels + trailer


def list_text(names):
    """A volume list file: the names on one line as ,,name1,,name2,,...,,"""
    return (",," + ",,".join(names) + ",,").encode("ascii")
