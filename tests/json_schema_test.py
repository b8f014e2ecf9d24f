#!/usr/bin/env python3
"""The checker's JSON document of the bundled examples, validated against its
committed schema, and its counts held against the RTF report of the same run.

    json_schema_test.py BRINDLECK_CHECK SOURCE_DIR

Each run is made in SOURCE_DIR with paths relative to it. Exits 77 (a skip to
CTest) when python3-jsonschema is not installed.
"""

import collections
import json
import re
import subprocess
import sys
from pathlib import Path

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

CHECKER = sys.argv[1]
SOURCE = Path(sys.argv[2])
SCHEMA = json.loads((SOURCE / "docs" / "brindleck-report-v1.schema.json").read_text())

# The option sets of the golden test, in file runs and folder runs.
RUNS = {
    "tree, all model info, mapped defaults": ["--mapped-defaults", "--tree", "examples/models"],
    "tree, problems only": ["--problems-only", "--tree", "examples/models"],
    "folder": ["--folder", "examples/models/problems/"],
    "files": ["examples/models/clean/ABCD1XYZ.DML", "examples/models/problems/JKLM1XYZ.DML",
              "examples/models/nested/hangar/old/KLMN1OPQ.DML"],
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(args, statuses=(0, 1)):
    done = subprocess.run([CHECKER, "--lists", "data"] + args, cwd=SOURCE, capture_output=True, check=False)
    if done.returncode not in statuses:
        sys.exit(f"{CHECKER} {' '.join(args)}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout


def rtf_counts(rtf):
    """Counts from the status lines of an RTF report written with all model
    info: bitmap lines by their message, model lines by theirs."""
    counts = collections.Counter()
    bitmap_messages = {"": "ok", "Invalid BMP Type": "invalid", "In RB.vol": "in_rb_vol",
                       "In 3dpatch.vol": "in_3dpatch_vol", "Missing": "missing", "Phoenix Bitmap": "phoenix"}
    for line in rtf.decode("ascii").split("\\par"):
        match = re.match(r"\\cf\d( {2}| {4}| {6})(?! )(.*)", line)
        if not match:
            continue
        indent, text = match.groups()
        message = text.split("\\tab ", 1)[1] if "\\tab " in text else ""
        if len(indent) == 6:
            counts[bitmap_messages[message]] += 1
        elif len(indent) == 2:
            counts["model lines"] += 1
            if message == "No corresponding DML file":
                counts["unpaired_dts"] += 1
            if message == "No corresponding DTS file":
                counts["unpaired_models"] += 1
    counts["models"] = counts["model lines"] - counts["unpaired_dts"]
    return counts


def json_counts(doc):
    """The same counts from the records the document holds."""
    counts = collections.Counter()
    names = {0: "ok", 1: "invalid", 2: "in_rb_vol", 3: "in_3dpatch_vol", 4: "missing", 5: "phoenix"}
    for section in doc["sections"]:
        for model in section["models"]:
            counts["models" if model["status"] != 1 else "unpaired_dts"] += 1
            counts["unpaired_models"] += model["status"] == 2
            for bitmap in model["bitmaps"]:
                counts[names[bitmap["status"]] if bitmap.get("examined", True) else "not_examined"] += 1
    return counts


validator = jsonschema.Draft202012Validator(SCHEMA)
jsonschema.Draft202012Validator.check_schema(SCHEMA)
for name, args in RUNS.items():
    doc = json.loads(run(args + ["--json", "-"]))
    for error in validator.iter_errors(doc):
        failures.append(f"{name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
    summary = doc["summary"]
    from_records = json_counts(doc)
    for key in ("ok", "invalid", "in_rb_vol", "in_3dpatch_vol", "missing", "phoenix", "not_examined"):
        check(summary["bitmaps"][key] == from_records[key],
              f"{name}: summary.bitmaps.{key} {summary['bitmaps'][key]}, the records hold {from_records[key]}")
    for key in ("models", "unpaired_models", "unpaired_dts"):
        check(summary[key] == from_records[key], f"{name}: summary.{key} {summary[key]}, the records hold {from_records[key]}")

# With every line shown, each count is a count of status lines of the RTF
# report of the same run.
args = RUNS["tree, all model info, mapped defaults"]
doc = json.loads(run(args + ["--json", "-"]))
from_rtf = rtf_counts(run(args + ["-o", "-"]))
check(doc["options"] == {"all_model_info": True, "mapped_defaults": True, "fail_on": "problem", "ignore": []},
      f"options {doc['options']}")
check(doc["checked"] == {"mode": "tree", "folder": "examples/models"}, f"checked {doc['checked']}")
for key in ("ok", "invalid", "in_rb_vol", "in_3dpatch_vol", "missing", "phoenix"):
    check(doc["summary"]["bitmaps"][key] == from_rtf[key],
          f"summary.bitmaps.{key} {doc['summary']['bitmaps'][key]}, the RTF report shows {from_rtf[key]}")
for key in ("models", "unpaired_models", "unpaired_dts"):
    check(doc["summary"][key] == from_rtf[key], f"summary.{key} {doc['summary'][key]}, the RTF report shows {from_rtf[key]}")
check(sum(from_rtf[k] for k in ("ok", "invalid", "missing")) > 0, "the RTF report shows no bitmap lines")

# The findings' codes, counted, against the RTF's status lines.
codes = collections.Counter(f["code"] for s in doc["sections"] for m in s["models"]
                            for entry in [m] + m["bitmaps"] for f in entry["findings"])
for code, keys in {"missing-bitmap": ["missing"], "invalid-bitmap": ["invalid"], "no-dts": ["unpaired_models"],
                   "no-dml": ["unpaired_dts"], "in-volume-list": ["in_rb_vol", "in_3dpatch_vol"]}.items():
    check(codes[code] == sum(from_rtf[k] for k in keys), f"{code}: {codes[code]} findings, the RTF report shows "
          f"{sum(from_rtf[k] for k in keys)}")

# Every model's file_path is its file on disk, and its kind says which file.
for section in doc["sections"]:
    for model in section["models"]:
        check((SOURCE / model["file_path"]).is_file(), f"file_path {model['file_path']} is no file")
        check(model["kind"] == ("dts" if model["status"] == 1 else "model"), f"{model['name']}: kind {model['kind']}")

# Muted findings stay, marked; a model file that cannot be read is an error.
muted = json.loads(run(["--ignore=missing-bitmap", "examples/models/problems/JKLM1XYZ.DML", "examples/models/nosuch.DML",
                      "--json", "-"], statuses=(2,)))
for error in validator.iter_errors(muted):
    failures.append(f"errors run: {'/'.join(map(str, error.absolute_path))}: {error.message}")
check(muted["errors"] == [{"code": "unreadable-model", "path": "examples/models/nosuch.DML",
                         "reason": "No such file or directory"}], f"errors {muted['errors']}")
check(muted["clean"] is False, "a run with an unreadable model is not clean")
missing = [f for m in muted["sections"][0]["models"] for b in m["bitmaps"] for f in b["findings"]
           if f["code"] == "missing-bitmap"]
check(missing and all(f.get("ignored") is True and f["severity"] == "error" for f in missing), f"muted: {missing}")

# The facts the examples are made to show.
bitmaps = {b["name"]: b for s in doc["sections"] for m in s["models"] for b in m["bitmaps"]}
check(bitmaps["tail.bmp"]["failed_rules"] == [
    {"rule": "bmp_bits_per_pixel", "reason": "24 bits per pixel; needs 8 with a palette"},
    {"rule": "bmp_pixel_offset", "reason": "pixel data at byte 54; a 256-colour palette puts it at 1,078"}],
      f"tail.bmp: {bitmaps['tail.bmp'].get('failed_rules')}")
check(bitmaps["wing.bmp"]["file"] == "examples/models/clean/WING.BMP", f"wing.bmp: {bitmaps['wing.bmp']['file']}")
check(len(bitmaps["gone.bmp"]["suggestions"]) >= 1, "gone.bmp has no suggestion")
# nose.bmp, gone.bmp's near miss, is itself invalid.
nose_leads = [lead for lead in bitmaps["gone.bmp"]["suggestions"] if lead["path"].endswith("/nose.bmp")]
check([lead.get("file_form") for lead in nose_leads] == ["invalid"], f"gone.bmp's leads: {nose_leads}")

# Every invalid bitmap names all the rules it breaks, and its reason is
# their words in one line.
for bitmap in (b for s in doc["sections"] for m in s["models"] for b in m["bitmaps"] if b["status"] == 1):
    rules = bitmap.get("failed_rules", [])
    check(rules and bitmap["reason"] == "; also: ".join(rule["reason"] for rule in rules),
          f"{bitmap['name']}: reason {bitmap['reason']!r}, failed_rules {rules}")
# A lead that is a file is judged; a listed name or an entry that is no file
# is not.
for lead in (l for s in doc["sections"] for m in s["models"] for b in m["bitmaps"] for l in b["suggestions"]):
    judged = lead["kind"] in ("same_name", "other_extension", "near_miss_file")
    check(("file_form" in lead) == judged, f"lead {lead}")

for failure in failures[:40]:
    print("FAIL:", failure)
print(f"{len(RUNS)} runs validated; {len(failures)} failures")
sys.exit(1 if failures else 0)
