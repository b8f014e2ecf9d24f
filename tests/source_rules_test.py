#!/usr/bin/env python3
"""Rules of the code's layout that a compiler does not hold: which folder may
start a thread. Run with the source root as its argument."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1])
# The program's own code; tests, benchmarks and fuzz targets may do as they need.
FOLDERS = ["platform", "model_check", "facts", "report", "runs", "mend", "checker", "main_window"]

RULES = [
    # (what, pattern, files allowed to match)
    ("a thread is started only by the worker type", re.compile(r"\bstd::j?thread\b"),
     {"platform/worker.h", "platform/worker.cpp"}),
]


def sources():
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp"):
                yield path.relative_to(ROOT).as_posix(), path.read_text(encoding="utf-8", errors="replace")


def main():
    broken = []
    for name, text in sources():
        for what, pattern, allowed in RULES:
            if name in allowed:
                continue
            for number, line in enumerate(text.splitlines(), 1):
                if pattern.search(line.split("//")[0]):
                    broken.append(f"{name}:{number}: {what}: {line.strip()}")
    for line in broken:
        print(line)
    print(f"{len(RULES)} rules over the sources: {'broken' if broken else 'kept'}")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
