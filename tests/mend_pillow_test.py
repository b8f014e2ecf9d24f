#!/usr/bin/env python3
"""brindleck-check --fix end to end on images Pillow and ImageMagick wrote:
the plan (validated against its schema), its application, the converted files
read back by Pillow (same size, mean colour error printed), a second
application that changes nothing, a palette given, undo, and the mend killed
(SIGKILL) once it has journaled step k, for every k of a small plan.

    mend_pillow_test.py BRINDLECK_CHECK SOURCE_DIR

Exits 77 (a skip to CTest) when Pillow, python3-jsonschema or ImageMagick's
convert is not installed.
"""

import hashlib
import io
import json
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

try:
    import jsonschema
    from PIL import Image
except ImportError as missing:
    print(f"{missing.name} is not installed (scripts/setup.sh installs python3-pil and python3-jsonschema)")
    sys.exit(77)
CONVERT = shutil.which("convert")
if CONVERT is None:
    print("ImageMagick's convert is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

CHECKER = sys.argv[1]
SOURCE = Path(sys.argv[2])
SCHEMA = json.loads((SOURCE / "docs" / "brindleck-mend-plan-v1.schema.json").read_text())
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def photo(width, height, seed, mode="RGB"):
    """A noisy gradient of far more than 256 colours."""
    rng = random.Random(seed)
    image = Image.new(mode, (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            colour = (x * 255 // width, y * 255 // height, rng.randrange(256))
            if mode == "RGBA":
                colour += (x * 255 // width,)
            pixels.append(colour)
    image.putdata(pixels)
    return image


def few_colours(width, height):
    return photo(width, height, 1).quantize(colors=12, dither=Image.Dither.NONE).convert("RGB")


# Each bitmap the model names: (how it is made, the file written, the file
# the check looks for).
def make_tree(root):
    (root / "m").mkdir(parents=True)
    (root / "sib").mkdir()
    made = {}

    def save(image, relative, **options):
        path = root / relative
        image.save(path, **options)
        made[relative] = image

    save(photo(64, 48, 2), "m/qa24.bmp")
    save(photo(33, 17, 3, "RGBA"), "m/qa32.bmp")
    save(few_colours(21, 9).convert("1"), "m/qa1.bmp")
    save(photo(40, 30, 4, "RGBA"), "m/qpng.png")
    save(photo(40, 30, 5), "m/qtga.tga")
    save(photo(40, 30, 6), "m/qjpg.jpg", quality=95)
    save(few_colours(40, 30).convert("P"), "m/qgif.gif")
    save(photo(40, 30, 7), "m/qpcx.pcx")
    save(photo(40, 30, 8), "m/qtif.tif")
    save(photo(25, 25, 9), "sib/qcopy.bmp")
    subprocess.run([CONVERT, "-size", "19x11", "gradient:red-blue", "-colors", "16", "-type", "Palette",
                    "-compress", "RLE", f"BMP3:{root / 'm/qrle.bmp'}"], check=True)
    made["m/qrle.bmp"] = Image.open(root / "m/qrle.bmp").convert("RGB")
    names = ["qa24", "qa32", "qa1", "qpng", "qtga", "qjpg", "qgif", "qpcx", "qtif", "qcopy", "qrle"]
    (root / "m" / "PLANE.DML").write_bytes(b"".join(b"\0" + name.encode() + b".bmp" for name in names) + b"\0")
    return made


def hashes(root):
    return {str(path.relative_to(root)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in sorted(root.rglob("*")) if path.is_file() and ".brindleck-backup" not in path.parts}


def run(root, *args, statuses=(0, 1)):
    done = subprocess.run([CHECKER, "--lists", str(SOURCE / "data")] + list(args) + ["--tree", str(root)],
                          capture_output=True, check=False)
    text = done.stdout.decode(errors="replace")
    check(done.returncode in statuses, f"{args}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return text


def flattened(image):
    if image.mode == "RGBA":
        base = Image.new("RGB", image.size, (0, 0, 0))
        base.paste(image, mask=image.split()[3])
        return base
    return image.convert("RGB")


def mean_error(original, converted):
    a = flattened(original).tobytes()
    b = converted.convert("RGB").tobytes()
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def target_of(relative):
    return "m/" + Path(relative).stem + ".bmp"


def converted_figures(root, made, label):
    worst = 0.0
    for relative, original in sorted(made.items()):
        target = root / target_of(relative)
        try:
            converted = Image.open(target)
            converted.load()
        except Exception as error:  # pylint: disable=broad-except
            failures.append(f"{label}: Pillow cannot open {target}: {error}")
            continue
        check(converted.size == original.size, f"{label}: {target}: {converted.size} != {original.size}")
        check(converted.mode == "P", f"{label}: {target}: mode {converted.mode}")
        if relative.endswith(".jpg"):
            # A JPEG is compared with what it decodes to, not what was saved.
            original = Image.open(root / relative)
        error = mean_error(original, converted)
        worst = max(worst, error)
        print(f"{label}: {relative:14} mean colour error {error:5.2f} (of 255, per channel)")
    print(f"{label}: worst mean colour error {worst:.2f}")
    check(worst < 16, f"{label}: worst mean colour error {worst:.2f}")


with tempfile.TemporaryDirectory() as temp:
    root = Path(temp) / "tree"
    made = make_tree(root)
    original = hashes(root)

    # The dry run: a plan, its JSON, nothing changed.
    plan_file = Path(temp) / "plan.json"
    text = run(root, "--fix", f"--json={plan_file}", statuses=(1,))
    plan = json.loads(plan_file.read_text())
    jsonschema.validate(plan, SCHEMA)
    kinds = {Path(action["target"]).name: action["kind"] for action in plan["actions"]}
    expected = {Path(target_of(relative)).name: ("copy" if relative.startswith("sib/")
                                                 else "convert" if relative.endswith(".bmp") else "convert-from")
                for relative in made}
    check(kinds == expected, f"plan kinds {kinds} != {expected}")
    check(hashes(root) == original, "the dry run changed files")

    # Applied: every problem mended, each file read back by Pillow.
    for label, options in (("dithering on", []), ("dithering off", ["--no-dither"])):
        shutil.rmtree(root)
        made = make_tree(root)
        original = hashes(root)
        text = run(root, "--fix", "--apply", *options)
        check("0 bitmap problems remain" in text, f"{label}: {text}")
        converted_figures(root, made, label)
        journal = next(line.split(": ", 1)[1] for line in text.splitlines() if line.startswith("Journal: "))

        # Twice: nothing more is written.
        mended = hashes(root)
        again = run(root, "--fix", "--apply")
        check("Journal:" not in again and hashes(root) == mended, f"{label}: a second application wrote: {again}")

        # Undone: every original byte for byte, the files made removed.
        done = subprocess.run([CHECKER, f"--undo={journal}"], capture_output=True, check=False)
        check(done.returncode == 0, f"{label}: undo: status {done.returncode}: {done.stdout!r}")
        check(hashes(root) == original, f"{label}: undo did not restore the originals")

    # A palette given: every converted file draws with its colours alone.
    shutil.rmtree(root)
    made = make_tree(root)
    palette = bytes(v for i in range(256) for v in ((i * 7) % 256, (i * 13) % 256, (i * 29) % 256))
    act = Path(temp) / "game.act"
    act.write_bytes(palette)
    text = run(root, "--fix", "--apply", f"--palette={act}")
    allowed = {tuple(palette[3 * i:3 * i + 3]) for i in range(256)}
    for relative in made:
        converted = Image.open(root / target_of(relative))
        used = {colour for _, colour in converted.convert("RGB").getcolors(1 << 16)}
        check(used <= allowed, f"palette: {relative} uses colours outside the palette")


# A source that cannot be used, a PNG cut short: a row that cannot be mended,
# with why, valid against the schema; --apply writes nothing for it.
with tempfile.TemporaryDirectory() as temp:
    root = Path(temp) / "cannot"
    (root / "m").mkdir(parents=True)
    whole = io.BytesIO()
    photo(16, 16, 14).save(whole, "PNG")
    (root / "m/cut.bmp").write_bytes(whole.getvalue()[:len(whole.getvalue()) // 2])
    (root / "m/PLANE.DML").write_bytes(b"\0cut.bmp\0")
    plan_file = Path(temp) / "plan.json"
    run(root, "--fix", f"--json={plan_file}", statuses=(1,))
    plan = json.loads(plan_file.read_text())
    jsonschema.validate(plan, SCHEMA)
    check([action["kind"] for action in plan["actions"]] == ["cannot"], f"cannot: {plan}")
    check(plan["actions"][0]["reason"].endswith("; a PNG that cannot be converted: the file ends early"),
          f"cannot: {plan}")
    before = hashes(root)
    text = run(root, "--fix", "--apply", statuses=(1,))
    check("Journal:" not in text and hashes(root) == before, f"cannot: --apply wrote: {text}")


def make_small(root):
    """Three steps: a file replaced, one made from a PNG, one copied and converted."""
    (root / "m").mkdir(parents=True)
    (root / "sib").mkdir()
    photo(320, 240, 11).save(root / "m/k1.bmp")
    photo(320, 240, 12).save(root / "m/k2.png")
    photo(320, 240, 13).save(root / "sib/k3.bmp")
    (root / "m" / "PLANE.DML").write_bytes(b"\0k1.bmp\0k2.bmp\0k3.bmp\0")


def killed_after_step(root, step):
    """Starts --fix --apply and kills it once its journal holds `step`."""
    child = subprocess.Popen([CHECKER, "--lists", str(SOURCE / "data"), "--fix", "--apply", "--tree", str(root)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    journal = None
    while child.poll() is None:
        journals = list((root / ".brindleck-backup").glob("*/journal.txt"))
        if journals and f"step {step} " in journals[0].read_text(errors="replace"):
            journal = journals[0]
            child.send_signal(signal.SIGKILL)
            break
        time.sleep(0.0005)
    child.wait()
    return journal, child.returncode


with tempfile.TemporaryDirectory() as temp:
    root = Path(temp) / "small"
    make_small(root)
    original = hashes(root)
    run(root, "--fix", "--apply")
    planned = hashes(root)
    for step in (1, 2, 3):
        shutil.rmtree(root)
        make_small(root)
        journal, status = killed_after_step(root, step)
        if journal is None:
            failures.append(f"killed at step {step}: the mend ended (status {status}) before it could be killed")
            continue
        now = hashes(root)
        for path in set(original) | set(planned):
            check(now.get(path) in (original.get(path), planned.get(path)),
                  f"killed at step {step}: {path} is neither as it was nor as planned")
        journal_text = journal.read_text(errors="replace")
        for path in set(now) - set(original) - set(planned):
            check(path.endswith(".tmp") and Path(path).name in journal_text,
                  f"killed at step {step}: {path} is no planned file nor a temporary file the journal names")
        done = subprocess.run([CHECKER, f"--undo={journal}"], capture_output=True, check=False)
        check(done.returncode == 0, f"killed at step {step}: undo: status {done.returncode}: {done.stdout!r}")
        check(hashes(root) == original, f"killed at step {step}: undo did not restore the originals")
    print("killed after each step of a 3-step plan: every file as it was or as planned, undo restored all")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
