#!/usr/bin/env python3
"""The CI recipes of docs/ci run here as a CI runner would run them, on a
copy of the example models, without a container or the network.

    ci_recipes_test.py BUILD_DIR SOURCE_DIR

Each recipe's steps run in order under `sh -e`, with the job's variables,
in a folder whose models/ holds the examples. The install steps run as
written, but apt-get and git do nothing, and cmake configures and builds
nothing: BUILD_DIR is built already, and `cmake --install` installs it in a
folder of the test's own that is put on PATH, so the gate runs the installed
brindleck-check with its installed list files. The gate's outputs are then
read as GitHub and GitLab read them: the annotations, the job summary, the
JUnit document of the artifacts. Exits 77 (a skip to CTest) without
python3-yaml or python3-junitparser.
"""

import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import junitparser
    import yaml
except ImportError as missing:
    print(f"{missing.name} is not installed (scripts/setup.sh installs python3-yaml and python3-junitparser)")
    sys.exit(77)

BUILD = Path(sys.argv[1]).resolve()
SOURCE = Path(sys.argv[2]).resolve()
CMAKE = shutil.which("cmake")
# The grammar of a workflow command: ::NAME PROPERTIES::MESSAGE.
WORKFLOW_COMMAND = re.compile(r"::(error|warning|notice)( [a-z]+=[^,:]*(,[a-z]+=[^,:]*)*)?::.*")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def stubs(folder, prefix):
    """Commands that stand in for the network and the build: apt-get and git
    do nothing; cmake refuses a configuration with the window (it would need
    Qt in the container), builds nothing and installs BUILD in `prefix`."""
    folder.mkdir()
    for name in ("apt-get", "git"):
        (folder / name).write_text("#!/bin/sh\nexit 0\n")
    (folder / "cmake").write_text(f"""#!/bin/sh
case "$1" in
  --install) exec "{CMAKE}" --install "{BUILD}" --prefix "{prefix}" >/dev/null ;;
  --build) exit 0 ;;
esac
case " $* " in
  *" -DBRINDLECK_BUILD_WINDOW=OFF "*) exit 0 ;;
esac
echo "cmake: the window is configured, which needs Qt" >&2
exit 1
""")
    for stub in folder.iterdir():
        stub.chmod(0o755)


def run_steps(name, scripts, variables, extra_env=None):
    """Runs a recipe's shell steps in a fresh folder holding models/; gives
    the folder, and the exit status and standard output of the last step."""
    work = Path(tempfile.mkdtemp(prefix="brindleck-recipe-"))
    shutil.copytree(SOURCE / "examples/models", work / "models")
    prefix = work / "installed"
    stubs(work / "stubs", prefix)
    env = {key: value for key, value in os.environ.items() if not key.startswith(("GITHUB_", "CI_", "BRINDLECK"))}
    env.update({key: str(value) for key, value in variables.items()})
    env.update(extra_env or {})
    env["PATH"] = f"{work / 'stubs'}:{prefix / 'bin'}:{env.get('PATH', '/usr/bin:/bin')}"
    done = None
    for index, script in enumerate(scripts):
        done = subprocess.run(["sh", "-e", "-c", script], cwd=work, env=env, capture_output=True, text=True,
                              check=False)
        last = index == len(scripts) - 1
        check(done.returncode == 0 or last,
              f"{name}: step {index + 1} ended with {done.returncode}: {done.stderr}")
        if done.returncode != 0 and not last:
            break
    return work, done


def failure_counts(junit_path):
    counts = collections.Counter()
    for suite in junitparser.JUnitXml.fromfile(str(junit_path)):
        for case in suite:
            for result in case.result:
                counts[result.type] += 1
    return counts


def github_actions():
    recipe = yaml.safe_load((SOURCE / "docs/ci/github-actions.yml").read_text())
    (job,) = recipe["jobs"].values()
    check(job["container"] == "debian:bookworm", f"GitHub: the job runs in {job['container']}")
    steps = job["steps"]
    ids = [step.get("id") for step in steps]
    check(ids.index("install") < ids.index("gate"), "GitHub: the gate comes before the install")
    scripts = [step["run"] for step in steps if "run" in step]
    with tempfile.NamedTemporaryFile(prefix="step-summary-", delete=False) as summary_file:
        summary_path = Path(summary_file.name)
    variables = {**recipe.get("env", {}), **job.get("env", {})}
    work, gate = run_steps("GitHub", scripts, variables,
                           {"GITHUB_ACTIONS": "true", "GITHUB_STEP_SUMMARY": str(summary_path)})
    # The examples are made to show problems: the job fails.
    check(gate.returncode == 1, f"GitHub: the gate ended with {gate.returncode}: {gate.stderr}")

    lines = gate.stdout.splitlines()
    check(lines and all(WORKFLOW_COMMAND.fullmatch(line) for line in lines),
          f"GitHub: standard output is not only workflow commands:\n{gate.stdout}")
    annotated = collections.Counter(re.search(r"title=([a-z-]+)", line).group(1)
                                    for line in lines if line.startswith(("::error", "::warning")))
    # The summary's table of counts, the annotations and the artifact's JUnit
    # document tell the same errors and warnings.
    summary = summary_path.read_text()
    summary_path.unlink()
    counted = collections.Counter({code: int(count) for code, severity, count in
                                   re.findall(r"^\| `([a-z-]+)` \| (\w+) \| (\d+) \|$", summary, re.M)
                                   if severity in ("error", "warning")})
    check(counted and counted == annotated, f"GitHub: summary counts {counted}, annotations {annotated}")
    (upload,) = [step for step in steps if step.get("uses", "").startswith("actions/upload-artifact")]
    kept = upload["with"]["path"].split()
    for path in kept:
        check((work / path).is_file(), f"GitHub: the artifact's {path} was not written")
    junit = [path for path in kept if path.endswith(".xml")]
    check(len(junit) == 1 and failure_counts(work / junit[0]) == annotated,
          f"GitHub: the JUnit document's failures differ from the annotations {annotated}")
    shutil.rmtree(work)


def gitlab_ci():
    recipe = yaml.safe_load((SOURCE / "docs/ci/gitlab-ci.yml").read_text())
    (job,) = [value for key, value in recipe.items() if isinstance(value, dict) and "script" in value]
    check(job["image"] == "debian:bookworm", f"GitLab: the job runs in {job['image']}")
    # GitLab runs before_script and script in one shell.
    script = "\n".join(job.get("before_script", []) + job["script"])
    work, gate = run_steps("GitLab", [script], job.get("variables", {}), {"GITLAB_CI": "true"})
    check(gate.returncode == 1, f"GitLab: the job ended with {gate.returncode}: {gate.stderr}")
    # The job log shows the text report, as a run on the models gives it.
    direct = subprocess.run([str(work / "installed/bin/brindleck-check"), "--tree", "models"], cwd=work,
                            capture_output=True, text=True, check=False)
    check(gate.stdout.endswith(direct.stdout) and "\tMissing\n" in direct.stdout,
          f"GitLab: the log is not the text report:\n{gate.stdout}")
    artifacts = job["artifacts"]
    check(artifacts.get("when") == "always", "GitLab: the artifacts are not kept when the gate fails")
    for path in artifacts["paths"]:
        check((work / path).is_file(), f"GitLab: the artifact {path} was not written")
    junit = work / artifacts["reports"]["junit"]
    counts = failure_counts(junit) if junit.is_file() else collections.Counter()
    check(counts["missing-bitmap"] >= 1 and counts["no-dts"] >= 1,
          f"GitLab: the JUnit report shows {dict(counts)}")
    shutil.rmtree(work)


github_actions()
gitlab_ci()
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
