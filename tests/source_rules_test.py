#!/usr/bin/env python3
"""Rules of the code's layout that a compiler does not hold: which folder may
start a thread or build a run, which may call the operating system, and
which folder's headers each may include. Run with the source root as its
argument."""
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
    ("a run is built only in runs/", re.compile(r"\bRun\s+\w+\s*[({;]|make_(unique|shared)<Run>"),
     {"runs/run.h", "runs/run.cpp"}),
]
STRING = re.compile(r'"(?:\\.|[^"\\])*"')
# Folders that reach the operating system only through platform/.
NO_SYSTEM_HEADERS = ["report/", "model_check/", "facts/", "runs/"]
# The layers: a front end asks runs/, shows report/'s lines and chooses its
# seam in platform/, never reaching into the mend or the facts; the mend
# knows nothing of runs.
INCLUDES_BARRED = {
    "main_window/": ("mend/", "facts/"),
    "checker/": ("mend/", "facts/"),
    "mend/": ("runs/",),
}
OWN_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')
SYSTEM_HEADER = re.compile(r"#\s*include\s*<(unistd\.h|fcntl\.h|sys/[^>]*|windows\.h|io\.h|dirent\.h)>")


def sources():
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp"):
                yield path.relative_to(ROOT).as_posix(), path.read_text(encoding="utf-8", errors="replace")


def main():
    broken = []
    for name, text in sources():
        if any(name.startswith(folder) for folder in NO_SYSTEM_HEADERS):
            for number, line in enumerate(text.splitlines(), 1):
                if SYSTEM_HEADER.search(line):
                    broken.append(f"{name}:{number}: the system is reached through platform/: {line.strip()}")
        for folder, barred in INCLUDES_BARRED.items():
            if not name.startswith(folder):
                continue
            for number, line in enumerate(text.splitlines(), 1):
                included = OWN_INCLUDE.search(line)
                if included and included.group(1).startswith(barred):
                    broken.append(f"{name}:{number}: {folder} includes nothing from {' or '.join(barred)}: "
                                  f"{line.strip()}")
        for what, pattern, allowed in RULES:
            if name in allowed:
                continue
            for number, line in enumerate(text.splitlines(), 1):
                code = STRING.sub('""', line).split("//")[0]
                if pattern.search(code):
                    broken.append(f"{name}:{number}: {what}: {line.strip()}")
    for line in broken:
        print(line)
    print(f"{len(RULES) + 1 + len(INCLUDES_BARRED)} rules over the sources: {'broken' if broken else 'kept'}")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
