"""Runs the release's package workflows side by side, as many at once as it
has cores to run on: each afresh (its build folder removed first, so nothing of
an earlier build under another umask remains), under umask 022, its output
kept in build/PRESET.log and shown should it fail. Each workflow builds in a
folder of its own, so the order they run in changes nothing they make.

Usage: python3 -m age_calculator_tools.workflows PRESET...
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

from . import PROJECT


def run(preset):
    """Runs one workflow; its exit status."""
    shutil.rmtree(PROJECT / "build" / preset, ignore_errors=True)
    log = PROJECT / "build" / f"{preset}.log"
    with log.open("wb") as output:
        return subprocess.run(
            ["cmake", "--workflow", "--preset", preset], cwd=PROJECT,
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
