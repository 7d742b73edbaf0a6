"""Runs the release's package workflows side by side, as many at once as it
has cores to run on: each afresh (its build folder removed first, so nothing of
an earlier build under another umask remains), under umask 022, its output
kept in build/WORKFLOW.log and shown should it fail. Each workflow builds in a
folder of its own, so the order they run in changes nothing they make.

A workflow is named by its build folder under build/: PRESET for this
machine, MACHINE/PRESET for another Linux machine, which the presets take
from the environment's MACHINE.

Usage: python3 -m age_calculator_tools.workflows WORKFLOW...
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

from . import PROJECT


def run(workflow):
    """Runs one workflow; its exit status."""
    machine, _, preset = workflow.rpartition("/")
    shutil.rmtree(PROJECT / "build" / workflow, ignore_errors=True)
    log = PROJECT / "build" / f"{workflow}.log"
    log.parent.mkdir(parents=True, exist_ok=True)
    environment = {key: value for key, value in os.environ.items() if key != "MACHINE"}
    if machine:
        environment["MACHINE"] = machine
    with log.open("wb") as output:
        return subprocess.run(
            ["cmake", "--workflow", "--preset", preset], cwd=PROJECT, env=environment,
            stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
            check=False).returncode


def main():
    presets = sys.argv[1:]
    os.umask(0o022)
    (PROJECT / "build").mkdir(exist_ok=True)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        for preset, status in zip(presets, pool.map(run, presets)):
            print(f"-- dist: {preset}{'' if status == 0 else ': FAILED'}", flush=True)
            if status:
                failed.append(preset)
    for preset in failed:
        sys.stdout.write((PROJECT / "build" / f"{preset}.log").read_text("utf-8", "replace"))
        print(f"workflows: {preset} failed: its output is above", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
