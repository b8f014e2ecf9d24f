#!/usr/bin/env python3
"""The checker's JUnit document, read back as CI dashboards read it: its
counts per finding code against the RTF report of the same run, its suites'
counts against their cases, and a tree of hostile file names that must
still give a well-formed document.

    junit_test.py BRINDLECK_CHECK SOURCE_DIR

Runs are made in SOURCE_DIR with paths relative to it. Exits 77 (a skip to
CTest) when python3-junitparser is not installed.
"""

import collections
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import junitparser
except ImportError:
    print("python3-junitparser is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

CHECKER = sys.argv[1]
SOURCE = Path(sys.argv[2])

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
    """Counts of the status lines of an RTF report written with all model
    info, by finding code."""
    counts = collections.Counter()
    codes = {"Invalid BMP Type": "invalid-bitmap", "In RB.vol": "in-volume-list",
             "In 3dpatch.vol": "in-volume-list", "Missing": "missing-bitmap",
             "No corresponding DML file": "no-dml", "No corresponding DTS file": "no-dts"}
    for line in rtf.decode("ascii").split("\\par"):
        match = re.match(r"\\cf\d( {2}| {6})(?! )(.*)", line)
        if not match:
            continue
        indent, text = match.groups()
        if len(indent) == 2:
            counts["models"] += 1
        message = text.split("\\tab ", 1)[1] if "\\tab " in text else ""
        if message in codes:
            counts[codes[message]] += 1
    return counts


def junit_counts(xml):
    """The same from the document: failures by type, properties by name."""
    counts = collections.Counter()
    for suite in xml:
        stated = (suite.tests, suite.failures)
        suite.update_statistics()
        check(stated == (suite.tests, suite.failures),
              f"suite {suite.name}: tests, failures {stated}; its cases give {(suite.tests, suite.failures)}")
        for case in suite:
            counts["models"] += 1
            for result in case.result:
                check(isinstance(result, junitparser.Failure), f"{case.name}: {result}")
                counts[result.type] += 1
            for prop in case._elem.iter("property"):
                counts[prop.get("name")] += 1
    return counts


with tempfile.TemporaryDirectory() as temp:
    # Both report options ticked: every line the RTF can show is shown. On
    # the examples, and on a generated tree of folders in several parts.
    generated = Path(temp) / "generated"
    subprocess.run([sys.executable, str(SOURCE / "scripts" / "make_bench_tree.py"), str(generated), "--models", "600",
                    "--models-per-folder", "300", "--model-bytes", "1024-2048"], check=True, capture_output=True)
    trees = {"examples": ["--tree", "examples/models"],
             "generated tree": ["--lists", str(generated / "lists"), "--tree", str(generated / "tree")]}
    for tree_name, tree_args in trees.items():
        junit_path = os.path.join(temp, "run.xml")
        rtf = run(["--mapped-defaults", "--junit", junit_path, "-o", "-"] + tree_args)
        from_rtf = rtf_counts(rtf)
        from_junit = junit_counts(junitparser.JUnitXml.fromfile(junit_path))
        for code in ("models", "missing-bitmap", "invalid-bitmap", "no-dts", "no-dml", "in-volume-list"):
            check(from_junit[code] == from_rtf[code], f"{tree_name}: {code}: {from_junit[code]} in the JUnit document, "
                  f"the RTF report shows {from_rtf[code]}")
        check(from_rtf["missing-bitmap"] > 0 and from_rtf["in-volume-list"] > 0, f"{tree_name} shows {from_rtf}")
        if tree_name == "examples":
            examples_rtf = from_rtf

    # Notes never fail; ignored codes are left out; --fail-on=error makes
    # warnings notes of their case.
    gated_path = os.path.join(temp, "gated.xml")
    run(["--mapped-defaults", "--tree", "examples/models", "--ignore=missing-bitmap", "--fail-on=error",
         "--junit", gated_path])
    gated = junitparser.JUnitXml.fromfile(gated_path)
    failed = collections.Counter(r.type for s in gated for c in s for r in c.result)
    check(set(failed) == {"invalid-bitmap"}, f"--fail-on=error --ignore=missing-bitmap fails with {dict(failed)}")
    props = collections.Counter(p.get("name") for s in gated for c in s for p in c._elem.iter("property"))
    check("missing-bitmap" not in props and props["no-dts"] == examples_rtf["no-dts"], f"properties {dict(props)}")

    # File names no XML document could carry as they are.
    tree = Path(temp) / "hostile"
    tree.mkdir()
    names = [b"a&b<c>.DML", b"q\"u'o.DML", b"ctl\x01\x1b[2J\x7f.DML", b"bad\xff\xfe.DML", b"nl\r\n.DML"]
    for name in names:
        with open(os.path.join(os.fsencode(tree), name), "wb") as model:
            model.write(b"DMLX\0gone.bmp\0")
    hostile_path = os.path.join(temp, "hostile.xml")
    run(["--folder", str(tree), "--junit", hostile_path])
    hostile = junitparser.JUnitXml.fromfile(hostile_path)
    cases = [c for s in hostile for c in s]
    check(len(cases) == len(names), f"{len(cases)} cases for {len(names)} hostile models")
    check(all(not re.search(r"[\x00-\x1f\x7f]", c.name) for c in cases), [c.name for c in cases])

for failure in failures[:40]:
    print("FAIL:", failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
