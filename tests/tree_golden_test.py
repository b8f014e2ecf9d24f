#!/usr/bin/env python3
"""Every output of the checker on a tree of 20,000 models, against digests kept
in tests/tree_golden.sha256: the RTF, the text, the JSON, the CI outputs
and the exit statuses stay byte for byte what they were.

    tree_golden_test.py CHECKER SOURCE_DIR [--update]

The tree is made by scripts/make_bench_tree.py (its bytes depend only on its
arguments), with small models so that it is quick to write; the folder it
lies in is written ROOT in the outputs (as written, and as Markdown escapes
it) before they are digested. --update
writes the digests of this build instead of comparing.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

MODELS = 20000
MODEL_BYTES = "600-1600"

# Each run: a name, the checker's arguments after the lists and the tree, and
# the files it writes (named in the arguments as OUT/...).
RUNS = [
    ("report", ["-o", "OUT/report.rtf"], ["report.rtf"]),
    ("text", [], []),
    ("problems-summary", ["--problems-only", "--summary"], []),
    ("explained", ["--explain", "--json=OUT/run.json", "--junit=OUT/run.xml", "--markdown=OUT/run.md"],
     ["run.json", "run.xml", "run.md"]),
    ("github", ["--github"], []),
    ("files", ["--problems-only", "--mapped-defaults", "-o", "OUT/files.rtf", "--json=OUT/files.json",
               "FILES"], ["files.rtf", "files.json"]),
]


def digest(data: bytes, root: str) -> str:
    # As written, and as Markdown escapes it.
    escaped = "".join(c if c.isalnum() else "\\" + c for c in root)
    for form in (root, escaped):
        data = data.replace(form.encode(), b"ROOT")
    return hashlib.sha256(data).hexdigest()


def main() -> int:
    checker, source = os.path.abspath(sys.argv[1]), Path(sys.argv[2])
    update = "--update" in sys.argv[3:]
    golden = source / "tests" / "tree_golden.sha256"
    env = dict(os.environ, LC_ALL="C", TZ="UTC", NO_COLOR="1")
    lines = []
    with tempfile.TemporaryDirectory(prefix="brindleck-tree-") as temp:
        root = os.path.realpath(temp)
        subprocess.run([sys.executable, str(source / "scripts" / "make_bench_tree.py"), root + "/t",
                        "--models", str(MODELS), "--model-bytes", MODEL_BYTES],
                       check=True, stdout=subprocess.DEVNULL)
        tree = root + "/t/tree"
        # A file run: the models of one folder, given as paths.
        some = sorted(str(p) for p in Path(tree, "g00", "f000").iterdir() if p.suffix.upper() == ".DML")[:20]
        out = root + "/out"
        os.mkdir(out)
        for name, args, written in RUNS:
            target = ["--tree", tree]
            if "FILES" in args:
                args = [a for a in args if a != "FILES"]
                target = some
            args = [a.replace("OUT/", out + "/") for a in args]
            run = subprocess.run([checker, "--lists", root + "/t/lists"] + args + target,
                                 capture_output=True, env=env, cwd=root)
            lines.append(f"{name} exit {run.returncode}")
            lines.append(f"{name} stdout {digest(run.stdout, root)}")
            lines.append(f"{name} stderr {digest(run.stderr, root)}")
            for file in written:
                lines.append(f"{name} {file} {digest(Path(out, file).read_bytes(), root)}")
    text = "\n".join(lines) + "\n"
    if update:
        golden.write_text(text)
        print(f"wrote {golden}")
        return 0
    expected = golden.read_text()
    if text != expected:
        for have, want in zip(text.splitlines(), expected.splitlines()):
            if have != want:
                print(f"differs: {have}\n   kept: {want}")
        return 1
    print(f"{len(lines)} digests as kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
