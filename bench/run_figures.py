#!/usr/bin/env python3
"""Runs every benchmark and prints the table of figures, values and goals.

    python3 bench/run_figures.py --build BUILD_DIR --work WORK_DIR [--runs N] [--window-only | --ci-outputs-only]

BUILD_DIR holds a Release build with BRINDLECK_BUILD_BENCHMARKS=ON; WORK_DIR
is an empty scratch folder for the generated trees (several GB at 40,000
models). scripts/run_benchmarks.sh sets both up. Timings are medians of
interleaved runs after a warm-up run, so every figure is taken with the page
cache warm and under the same background load as the figure it is compared
with. The window's figures need a display (scripts/run_window_benchmark.sh
gives one under Xvfb with a window manager); --window-only takes only those.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
SCALING_SIZES = [5000, 10000, 20000, 40000]
FLOOR_SIZE = 20000
# With --scale: the largest tree of the same models, one folder holding
# 100,000 models, and a million small models for the memory figure.
SCALE_SIZES = [200000]
SCALE_TREES = [("one folder of 100000 models", ["--models", "100000", "--models-per-folder", "100000"]),
               ("1000000 models under 1 KB", ["--models", "1000000", "--model-bytes", "256-900"])]
MIB = 1024 * 1024


def log(message):
    print(message, file=sys.stderr, flush=True)


def run_timed(argv, stdout=subprocess.DEVNULL):
    """Wall-clock seconds and CPU seconds (user + system) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    # brindleck-check exits 1 when the report shows problems, as these trees do.
    if child.returncode not in (0, 1):
        sys.exit(f"{argv[0]} failed with status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def interleaved(commands, runs):
    """Runs each command once to warm up, then `runs` rounds of all of them
    in turn; gives the median wall and CPU time of each."""
    for argv in commands.values():
        run_timed(argv)
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            samples[name].append(run_timed(argv))
    return {name: (statistics.median(w for w, _ in s), statistics.median(c for _, c in s))
            for name, s in samples.items()}


def peak_rss_kib(argv, stdout=subprocess.DEVNULL):
    """Peak resident set size of one run, as /usr/bin/time -v reports it."""
    result = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=stdout, stderr=subprocess.PIPE, text=True)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1])
    sys.exit("/usr/bin/time -v gave no peak memory figure")


def report_bytes(check, tree):
    """Size of the RTF report document of a tree check."""
    result = subprocess.run(check + ["--tree", str(tree), "-o", "-"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return len(result.stdout)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, goal="", met=None):
        self.rows.append((figure, value, goal, "" if met is None else ("yes" if met else "NO")))

    def print(self):
        header = ("figure", "value", "goal", "met")
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(4)]
        line = "| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |"
        print(line)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in self.rows:
            print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds >= 0.1 else f"{seconds * 1000:.1f} ms"


def load_average():
    with open("/proc/loadavg") as load:
        return load.read().split()[0]


def generate_trees(work, sizes, floor, extra=()):
    """The trees of `sizes` models, by size, and the `extra` ones, by name:
    (name, make_bench_tree.py arguments)."""
    trees = {}
    wanted = [(size, f"tree{size}", ["--models", str(size)]) for size in sizes]
    wanted += [(name, name, arguments) for name, arguments in extra]
    for key, folder, arguments in wanted:
        out = work / folder
        if not (out / "tree").is_dir():
            log(f"generating {folder} in {out}")
            subprocess.run([sys.executable, str(REPO / "scripts/make_bench_tree.py"), str(out)] + arguments,
                           check=True, stdout=subprocess.DEVNULL)
        trees[key] = out
    # The first read of a new file updates its access time. Every file is
    # read once here and everything written back, so neither those updates
    # nor the kernel's flushing of the new trees runs beside the timings.
    log("reading the trees once and writing them back to disk")
    for out in trees.values():
        subprocess.run([str(floor), str(out / "tree")], check=True, stdout=subprocess.DEVNULL)
    os.sync()
    return trees


def tree_figures(table, build, trees, runs):
    check = [str(build / "checker/brindleck-check"), "--lists", str(trees[FLOOR_SIZE] / "lists")]
    floor = [str(build / "bench/brindleck-io-floor")]
    tree = trees[FLOOR_SIZE] / "tree"
    shell_floor = ["/bin/sh", "-c",
                   f"find '{tree}' -iname '*.dml' -exec cat {{}} + >/dev/null; "
                   f"find '{tree}' -iname '*.bmp' -exec head -c 54 {{}} + >/dev/null"]

    floor_runs = max(runs, 9)
    log(f"tree check against the I/O floor, {FLOOR_SIZE} models, {floor_runs} rounds")
    times = interleaved({"check": check + ["--tree", str(tree)], "floor": floor + [str(tree)]}, floor_runs)
    load = load_average()
    check_wall, check_cpu = times["check"]
    floor_wall, floor_cpu = times["floor"]
    ratio = check_wall / floor_wall
    table.add(f"tree check, {FLOOR_SIZE} models (brindleck-check --tree)", ms(check_wall))
    table.add("I/O floor: one thread, openat in the listed folder, d_type, every model whole, "
              "54 bytes of every bitmap (brindleck-io-floor)", ms(floor_wall))
    table.add(f"ratio check / floor, wall time (median of {floor_runs}; load average {load})", f"{ratio:.2f}",
              "<= 1.0 (defect above 1.5)", ratio <= 1.0)
    table.add("ratio check / floor, CPU time (user + system)", f"{check_cpu / floor_cpu:.2f}", "(for reading)")

    shell_runs = max(3, runs // 2)
    log(f"the same floor through find, cat and head, {shell_runs} rounds")
    shell = interleaved({"check": check + ["--tree", str(tree)], "shell": shell_floor}, shell_runs)
    table.add("I/O floor through find -exec cat / head -c 54", ms(shell["shell"][0]))
    table.add("ratio check / find-cat-head floor, wall time", f"{shell['check'][0] / shell['shell'][0]:.2f}",
              "<= 1.0", shell["check"][0] / shell["shell"][0] <= 1.0)


def drop_caches():
    """Empties the page cache; False where this user may not."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
    except OSError:
        return False
    return True


def cold_figures(table, build, trees, runs=3):
    """The tree check and the floor, each started with an empty page cache."""
    tree = trees[FLOOR_SIZE]
    commands = {"check": [str(build / "checker/brindleck-check"), "--lists", str(tree / "lists"), "--tree",
                          str(tree / "tree")],
                "floor": [str(build / "bench/brindleck-io-floor"), str(tree / "tree")]}
    if not drop_caches():
        table.add("cold cache figures", "skipped: the page cache cannot be dropped here")
        return
    log(f"cold cache, {FLOOR_SIZE} models, {runs} rounds")
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            drop_caches()
            samples[name].append(run_timed(argv)[0])
    check, floor = (statistics.median(samples[name]) for name in ("check", "floor"))
    table.add(f"tree check, {FLOOR_SIZE} models, cold cache (median of {runs})", ms(check))
    table.add("I/O floor, cold cache", ms(floor))
    table.add(f"ratio check / floor, cold cache (load average {load_average()})", f"{check / floor:.2f}", "<= 0.6",
              check / floor <= 0.6)


def in_turn(commands, runs):
    """Each command warmed up, then run `runs` times before the next: trees
    that together pass the page cache would otherwise evict each other, and
    the figures would time the disk. Gives the median wall and CPU time of
    each."""
    results = {}
    for name, argv in commands.items():
        run_timed(argv)
        samples = [run_timed(argv) for _ in range(runs)]
        results[name] = (statistics.median(w for w, _ in samples), statistics.median(c for _, c in samples))
    return results


def scaling_figures(table, build, trees, runs, label="models"):
    check = [str(build / "checker/brindleck-check")]
    commands = {size: check + ["--lists", str(trees[size] / "lists"), "--tree", str(trees[size] / "tree")]
                for size in trees}
    log(f"scaling over {', '.join(str(s) for s in trees)} {label}, {runs} runs each, one tree after another")
    times = in_turn(commands, runs)
    per_model = {size: times[size][0] / size for size in trees}
    for size in trees:
        table.add(f"time per model, {size} {label}", f"{per_model[size] * 1e6:.1f} us")
    spread = max(per_model.values()) / min(per_model.values())
    table.add(f"largest / smallest time per model (load average {load_average()})", f"{spread:.2f}", "<= 1.2",
              spread <= 1.2)


def memory_figures(table, build, trees, work):
    """Peak memory of a tree check with the report saved (-o), with the text
    written to a file, and with both, for each tree: at most 32 MiB whatever
    the tree's size."""
    check = [str(build / "checker/brindleck-check")]
    saved = work / "report.rtf"
    text = work / "report.txt"
    for key, tree in trees.items():
        command = check + ["--lists", str(tree / "lists"), "--tree", str(tree / "tree")]
        label = f"{key} models" if isinstance(key, int) else key
        log(f"peak memory, {label}")
        peaks = []
        for name, argv, to_file in [("-o FILE", command + ["-o", str(saved)], False),
                                    ("text to a file", command, True),
                                    ("-o FILE and text to a file", command + ["-o", str(saved)], True)]:
            if to_file:
                with open(text, "wb") as out:
                    peak = peak_rss_kib(argv, stdout=out) * 1024
            else:
                peak = peak_rss_kib(argv) * 1024
            peaks.append(f"{peak / MIB:.1f}")
            met = peak <= 32 * MIB
            table.add(f"peak memory, {label}, {name} (report {saved.stat().st_size / MIB:.1f} MiB)",
                      f"{peak / MIB:.1f} MiB", "<= 32 MiB", met)
        saved.unlink(missing_ok=True)
        text.unlink(missing_ok=True)


def facts_figures(table, build, trees, runs, work):
    """What --explain and --json cost beside a default run of the same tree,
    and the memory of their lead indexes."""
    tree = trees[FLOOR_SIZE]
    check = [str(build / "checker/brindleck-check"), "--lists", str(tree / "lists"), "--tree", str(tree / "tree")]
    commands = {"default": check,
                "facts": check + ["--explain", "--json", "/dev/null"],
                "facts to a file": check + ["--explain", "--json", str(work / "run.json")]}
    log(f"--explain --json against a default run, {FLOOR_SIZE} models, {runs} rounds")
    times = interleaved(commands, runs)
    default_wall, default_cpu = times["default"]
    for name, label in [("facts", "JSON to /dev/null"), ("facts to a file", "JSON to a file")]:
        wall, cpu = times[name]
        ratio = wall / default_wall
        table.add(f"tree check --explain --json ({label}), {FLOOR_SIZE} models", ms(wall))
        table.add(f"ratio --explain --json ({label}) / default run, wall time", f"{ratio:.2f}", "<= 1.5",
                  ratio <= 1.5)
        table.add(f"ratio --explain --json ({label}) / default run, CPU time", f"{cpu / default_cpu:.2f}")
    table.add(f"JSON document, {FLOOR_SIZE} models", f"{(work / 'run.json').stat().st_size / MIB:.1f} MiB")

    log("lead indexes: a 100,000-name list and a 200,000-model tree")
    result = subprocess.run([str(build / "bench/brindleck-lead-index-bench"), str(tree / "lists-large"), "200000"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    figures = dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line)
    together = float(figures["lead indexes together"].split()[0])
    table.add("lead indexes, 100,000-name list and 200,000-model tree", figures["lead indexes together"],
              "<= 64 MiB", together <= 64)
    table.add("  near-miss index of the lists", figures["near-miss index of the lists"])
    table.add("  bitmap files of the folders walked", figures["bitmap files of the folders walked"])
    table.add("near-miss look-up, 100,000 names", figures["near-miss look-up, first 4 within 2 edits"])


def run_to_file(argv, path):
    """One run with its standard output written to the file `path`."""
    with open(path, "wb") as out:
        return run_timed(argv, stdout=out)


def ci_output_figures(table, build, trees, runs, work):
    """What the CI outputs (JUnit, GitHub annotations, Markdown summary) cost
    beside the JSON document they accompany, every output going to a file on
    disk, standard output included."""
    tree = trees[FLOOR_SIZE]
    check = [str(build / "checker/brindleck-check"), "--lists", str(tree / "lists"), "--tree", str(tree / "tree")]
    commands = {"json": (check + ["--json", str(work / "ci.json")], work / "ci.txt"),
                "ci": (check + ["--json", str(work / "ci.json"), "--junit", str(work / "ci.xml"),
                               "--markdown", str(work / "ci.md"), "--github"], work / "ci-github.txt")}
    log(f"--junit --markdown --github beside --json, {FLOOR_SIZE} models, {runs} rounds")
    for argv, out in commands.values():
        run_to_file(argv, out)
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, (argv, out) in commands.items():
            samples[name].append(run_to_file(argv, out))
    wall = {name: statistics.median(w for w, _ in s) for name, s in samples.items()}
    cpu = {name: statistics.median(c for _, c in s) for name, s in samples.items()}
    ratio = wall["ci"] / wall["json"]
    table.add(f"tree check --json to a file, {FLOOR_SIZE} models", ms(wall["json"]))
    table.add(f"tree check --json --junit --markdown --github to files, {FLOOR_SIZE} models", ms(wall["ci"]))
    table.add(f"ratio CI outputs beside --json / --json alone, wall time (median of {runs}; load average "
              f"{load_average()})", f"{ratio:.2f}", "<= 1.15", ratio <= 1.15)
    table.add("ratio CI outputs beside --json / --json alone, CPU time", f"{cpu['ci'] / cpu['json']:.2f}")
    for name in ("ci.json", "ci.xml", "ci.md", "ci.txt", "ci-github.txt"):
        (work / name).unlink(missing_ok=True)


def kernel_figures(table, build):
    log("kernels (Google Benchmark)")
    result = subprocess.run([str(build / "bench/brindleck-kernels-bench"), "--benchmark_format=json",
                             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True)
    medians = {b["run_name"]: b for b in json.loads(result.stdout)["benchmarks"] if b.get("aggregate_name") == "median"}

    def ns(name):
        b = medians[name]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        return b["real_time"] * scale

    for name, label in [("BM_ScanBmpNames_1MiBModelInMemory/name_every:4096", "a name every 4 KiB"),
                        ("BM_ScanBmpNames_1MiBModelInMemory/name_every:256", "a name every 256 bytes"),
                        ("BM_ScanModelFile_1MiBModelOnDisk", "read from a file, warm cache")]:
        rate = medians[name]["bytes_per_second"] / 1e9
        table.add(f"name extraction, 1 MiB model, {label}", f"{rate:.1f} GB/s", ">= 1 GB/s", rate >= 1.0)
    table.add("BMP header rules (BmpHeaderIsValid)", f"{ns('BM_BmpHeaderIsValid'):.1f} ns")
    table.add("PBMP header rules (PbmpHeaderIsValid)", f"{ns('BM_PbmpHeaderIsValid'):.1f} ns")
    table.add("IsValidBmp on a file (open, read 54 bytes, close, size)", f"{ns('BM_IsValidBmp_FileOnDisk') / 1e3:.1f} us")
    table.add("IsPhoenixBmp on a file", f"{ns('BM_IsPhoenixBmp_FileOnDisk') / 1e3:.1f} us")
    lookups = {n: ns(f"BM_VolListIndexLookup/names:{n}") for n in (1000, 10000, 100000)}
    for n, value in lookups.items():
        table.add(f"volume-list look-up, {n:,}-name list", f"{value:.0f} ns", "microseconds", value < 1000)
    growth = lookups[100000] / lookups[1000]
    table.add("look-up time, 100,000 / 1,000 names", f"{growth:.2f}", "independent of size (about 1)",
              growth <= 2.0)
    table.add("plain text search (InVolList), 100,000 names, for comparison",
              f"{ns('BM_InVolListTextSearch/names:100000') / 1e3:.0f} us")
    table.add("list index build, 100,000 names (once per run)", f"{ns('BM_VolListIndexBuild/names:100000') / 1e6:.1f} ms")
    for name, label in [("BM_VolListCommaNames_100MBList/iterations:3", "~100 MB list"),
                        ("BM_VolListCommaNames_100MBRepeatedList/iterations:3",
                         "~100 MB list of repeated entries, first name makes the suffix array"),
                        ("BM_VolListCommaNames_100MBRepeatedListMade/iterations:3",
                         "~100 MB list of repeated entries, suffix array made")]:
        names = int(medians[name]["names"])
        table.add(f"volume-list look-up, {names:,} names holding commas, {label}",
                  f"{ns(name) / 1e6:.1f} ms ({ns(name) / names / 1e3:.2f} us a name)")
    lines = int(medians["BM_ReportAssembly/lines:100000"]["lines"])
    table.add(f"report assembly, {lines:,} lines (GenerateReport + FinaliseReport, into the window's sink)",
              f"{ns('BM_ReportAssembly/lines:100000') / 1e6:.1f} ms")


def report_box_figure(table, build):
    bench = build / "bench/brindleck-report-box-bench"
    if not bench.exists():
        table.add("report box, 100,000 lines to first paint", "not built (no Qt window)", "< 1 s")
        return
    log("report box, first paint")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([str(bench), "100000", "5"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, env=env, check=True)
    fields = result.stdout.splitlines()[-1].split()
    median_ms, max_ms, lines = float(fields[1]), float(fields[3]), int(fields[5])
    table.add(f"report box, {lines:,} lines to first paint (offscreen), median of 5",
              f"{median_ms:.0f} ms (slowest {max_ms:.0f} ms)", "< 1 s", max_ms < 1000)


def window_run(argv):
    """The figures of the last line of a brindleck-window-bench run."""
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if result.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {result.returncode}")
    fields = result.stdout.splitlines()[-1].split()
    return {fields[i]: float(fields[i + 1]) for i in range(0, len(fields), 2)}


def window_figures(table, build, trees, runs, work):
    bench = build / "bench/brindleck-window-bench"
    if not bench.exists() or not os.environ.get("DISPLAY"):
        table.add("window tree run", "not run (no window build, or no display)", "")
        return
    tree = trees[FLOOR_SIZE]
    lists, folder = str(tree / "lists"), str(tree / "tree")
    check = [str(build / "checker/brindleck-check"), "--lists", lists, "--tree", folder, "-o", str(work / "report.rtf")]
    window = [str(bench), lists, folder]

    # Each round opens a fresh window and clicks Run Report once, then runs
    # the checker, so both see the same cache and load.
    log(f"window tree run against the checker, {FLOOR_SIZE} models, {runs} rounds")
    window_run(window)
    run_timed(check)
    window_runs, check_runs = [], []
    for _ in range(runs):
        window_runs.append(window_run(window))
        check_runs.append(run_timed(check))
    wall = statistics.median(r["median_ms"] for r in window_runs) / 1000
    cpu = statistics.median(r["cpu_ms"] for r in window_runs) / 1000
    check_wall = statistics.median(w for w, _ in check_runs)
    check_cpu = statistics.median(c for _, c in check_runs)
    table.add(f"window run, {FLOOR_SIZE} models, click to the report's first paint (fresh window, Xvfb)",
              f"{ms(wall)} (CPU {ms(cpu)})")
    table.add("brindleck-check --tree T -o FILE >/dev/null", f"{ms(check_wall)} (CPU {ms(check_cpu)})")
    ratio = wall / check_wall
    table.add("ratio window / checker, wall time", f"{ratio:.2f}", "<= 2.0", ratio <= 2.0)
    table.add("ratio window / checker, CPU time", f"{cpu / check_cpu:.2f}", "(for reading)")

    peak = max(r["peak_rss_kib"] for r in window_runs) * 1024
    idle = statistics.median(r["idle_rss_kib"] for r in window_runs) * 1024
    document = window_runs[0]["document_bytes"]
    limit = 64 * MIB + document
    table.add(f"window peak memory (report {document / MIB:.1f} MiB, {int(window_runs[0]['lines']):,} lines)",
              f"{peak / MIB:.1f} MiB", f"< {limit / MIB:.1f} MiB (64 MiB + report)", peak < limit)
    table.add("  of which the window before the run", f"{idle / MIB:.1f} MiB")
    table.add("  and the run itself", f"{(peak - idle) / MIB:.1f} MiB", f"< {limit / MIB:.1f} MiB", peak - idle < limit)
    table.add("checker peak memory, the same tree with -o", f"{peak_rss_kib(check) / 1024:.1f} MiB")

    log("cancelling: Esc 100 ms into a tree run, and 1 s into a walk of the whole disk")
    tree_cancel = window_run(window + ["--cancel-after", "100", "--runs", "5"])
    table.add("run's end after Esc, tree run (median / slowest of 5)",
              f"{tree_cancel['cancel_median_ms']:.0f} / {tree_cancel['cancel_max_ms']:.0f} ms", "< 250 ms",
              tree_cancel["cancel_max_ms"] < 250)
    disk_cancel = window_run([str(bench), lists, "/", "--cancel-after", "1000", "--runs", "3"])
    table.add("run's end after Esc, \"Check Folder + Subfolder\" on / (median / slowest of 3)",
              f"{disk_cancel['cancel_median_ms']:.0f} / {disk_cancel['cancel_max_ms']:.0f} ms", "< 250 ms",
              disk_cancel["cancel_max_ms"] < 250)


def warm_start_figures(table, build, trees):
    check = str(build / "checker/brindleck-check")
    tree = trees[FLOOR_SIZE]
    model = next((tree / "tree").glob("g00/f000/*.DML"))
    commands = {"version": [check, "--version"],
                "one": [check, "--lists", str(tree / "lists"), str(model)]}
    log("warm start")
    times = interleaved(commands, 31)
    table.add("warm start: brindleck-check --version", ms(times["version"][0]), "< 20 ms",
              times["version"][0] < 0.020)
    table.add("warm start: one-model check", ms(times["one"][0]), "< 20 ms", times["one"][0] < 0.020)


def bmp24(width, height, seed):
    """A 24-bit BMP of a noisy gradient, far more than 256 colours."""
    rng = random.Random(seed)
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes((rng.randrange(256), y * 255 // height, x * 255 // width))
        rows.append(bytes(row) + bytes(row_bytes - len(row)))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40, width, height, 1, 24, 0,
                         len(pixels), 2835, 2835, 0, 0)
    return header + pixels


def mend_folder(work, count):
    """A folder of one model naming `count` 24-bit 256 x 256 BMPs."""
    folder = work / f"mend-{count}"
    folder.mkdir()
    images = [bmp24(256, 256, seed) for seed in range(8)]
    names = [f"b{i:05d}.bmp" for i in range(count)]
    for i, name in enumerate(names):
        (folder / name).write_bytes(images[i % len(images)])
    (folder / "MENDS.DML").write_bytes(b"".join(b"\0" + name.encode() for name in names) + b"\0")
    (folder / "MENDS.DTS").write_bytes(b"")
    return folder


def mend_figures(table, build, work, files=1000, runs=3):
    """--fix --apply converting `files` (1,000) 24-bit 256 x 256 BMPs against
    ImageMagick's mogrify on the same files, each on a fresh copy; and the
    mend's peak memory at a quarter of them and at all."""
    mogrify = shutil.which("mogrify")
    if mogrify is None:
        log("mend: ImageMagick's mogrify is not installed; no figures")
        return
    check = build / "checker/brindleck-check"
    counts = (files // 4, files)
    sources = {count: mend_folder(work, count) for count in counts}
    lists = work / "mend-lists"
    lists.mkdir()
    (lists / "rbvol.txt").write_bytes(b",,")
    (lists / "3dpatchvol.txt").write_bytes(b",,")

    def fresh(count):
        copy = work / f"mend-copy-{count}"
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(sources[count], copy)
        return copy

    commands = {
        "mend": lambda folder: [str(check), "--lists", str(lists), "--fix", "--apply", "--folder", str(folder)],
        "mogrify": lambda folder: [mogrify, "-type", "Palette", "-colors", "256", "-format", "bmp"]
        + sorted(str(path) for path in folder.glob("*.bmp")),
    }
    log(f"mend: {files:,} 24-bit 256 x 256 BMPs, --fix --apply against mogrify, {runs} rounds")
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, make in commands.items():
            samples[name].append(run_timed(make(fresh(files))))
    for name, label in (("mend", f"--fix --apply, {files:,} 24-bit 256 x 256 BMPs"),
                        ("mogrify", "mogrify -type Palette -colors 256 -format bmp, the same files")):
        table.add(label, ms(statistics.median(w for w, _ in samples[name])))
        table.add("  CPU time", ms(statistics.median(c for _, c in samples[name])))
    mend = statistics.median(w for w, _ in samples["mend"])
    magick = statistics.median(w for w, _ in samples["mogrify"])
    table.add("ratio --fix --apply / mogrify, wall time", f"{mend / magick:.2f}", "<= 1.0", mend <= magick)
    peaks = {count: peak_rss_kib(commands["mend"](fresh(count))) for count in counts}
    table.add(f"peak memory of --fix --apply, {counts[0]:,} / {counts[1]:,} files",
              f"{peaks[counts[0]] / 1024:.1f} / {peaks[counts[1]] / 1024:.1f} MiB", "flat",
              peaks[counts[1]] <= 1.25 * peaks[counts[0]])
    for count in counts:
        shutil.rmtree(work / f"mend-copy-{count}", ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=7, help="timed rounds per comparison (default 7)")
    parser.add_argument("--window-only", action="store_true", help="only the window's figures")
    parser.add_argument("--ci-outputs-only", action="store_true",
                        help="only the cost of the CI outputs beside the JSON document")
    parser.add_argument("--floor-only", action="store_true",
                        help="only the tree check against the I/O floor, warm and cold")
    parser.add_argument("--mend-only", action="store_true", help="only the mend's figures")
    parser.add_argument("--mend-files", type=int, default=1000, help="bitmaps the mend converts (default 1,000)")
    parser.add_argument("--scale", action="store_true",
                        help="also 200,000 models (about 6 GB), one folder of 100,000 models and 1,000,000 models "
                        "under 1 KB each (memory only)")
    args = parser.parse_args()
    build = args.build.resolve()
    work = args.work.resolve()

    if args.floor_only:
        trees = generate_trees(work, [FLOOR_SIZE], build / "bench/brindleck-io-floor")
        table = Table()
        tree_figures(table, build, trees, args.runs)
        cold_figures(table, build, trees, max(args.runs, 3))
        table.add("load average during the run (1 min, 2 cores)", load_average())
        table.print()
        return

    if args.mend_only:
        table = Table()
        mend_figures(table, build, work, args.mend_files)
        table.add("load average during the run (1 min, 2 cores)", load_average())
        table.print()
        return

    if args.window_only:
        trees = generate_trees(work, [FLOOR_SIZE], build / "bench/brindleck-io-floor")
        table = Table()
        window_figures(table, build, trees, args.runs, work)
        with open("/proc/loadavg") as load:
            table.add("load average during the run (1 min, 2 cores)", load.read().split()[0])
        table.print()
        return

    if args.ci_outputs_only:
        trees = generate_trees(work, [FLOOR_SIZE], build / "bench/brindleck-io-floor")
        table = Table()
        ci_output_figures(table, build, trees, args.runs, work)
        table.print()
        return

    sizes = SCALING_SIZES + (SCALE_SIZES if args.scale else [])
    extra = SCALE_TREES if args.scale else []
    trees = generate_trees(work, sizes, build / "bench/brindleck-io-floor", extra)
    sized = {key: tree for key, tree in trees.items() if isinstance(key, int)}
    table = Table()
    tree_figures(table, build, trees, args.runs)
    # The smaller trees take a fraction of a second: more rounds steady them.
    scaling_figures(table, build, sized, args.runs + 4)
    if args.scale:
        scaling_figures(table, build, {FLOOR_SIZE: sized[FLOOR_SIZE], 100000: trees["one folder of 100000 models"]},
                        args.runs, "models (100,000 in one folder)")
    memory_figures(table, build, trees, work)
    cold_figures(table, build, trees)
    facts_figures(table, build, sized, args.runs, work)
    ci_output_figures(table, build, sized, args.runs, work)
    kernel_figures(table, build)
    report_box_figure(table, build)
    window_figures(table, build, trees, args.runs, work)
    warm_start_figures(table, build, trees)
    mend_figures(table, build, work, args.mend_files)
    table.add("load average during the run (1 min, 2 cores)", load_average())
    table.print()


if __name__ == "__main__":
    main()
