"""What no tool proves: .ci/run, interrupted, stops every process it started, leaves nothing mounted
under its clone or the roots' cache, no half-made image and no file of this machine changed; cut
off from the network, it says so at once; and the next run passes.

As root, in a scratch clone of this commit:
    python3 tests/ci_interrupted_or_cut_off.py           stages run alone in both roots, as CI does
    python3 tests/ci_interrupted_or_cut_off.py --whole   whole runs, as a maintainer starts them
A Ctrl-C (a SIGINT to the run's process group) comes while the roots are made, a SIGTERM while
both systems run; a run in a network namespace of its own has an empty cache; then the same run
again, with the network, must pass. With AGE_CALCULATOR_CI_CACHE naming an empty folder, the roots
are made from Debian's archive, and the Ctrl-C comes while they are.
"""

import argparse
import hashlib
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent
CACHE = pathlib.Path(os.environ.get("AGE_CALCULATOR_CI_CACHE", "/var/cache/age_calculator-ci"))
# What CI reads or copies of this machine, and what a root it entered could
# have written back: each must stay as it was.
HOST_FILES = ("/etc/resolv.conf", "/etc/hosts", "/etc/hostname", "/etc/passwd", "/etc/group")
# How the temporary files CI's tools make on this machine would be named.
TEMPORARY_PREFIXES = ("tmp.", "mmdebstrap.")
# How long an interrupted run may take to end, and its processes after it.
ENDS_WITHIN = 15
# How long a run may take to reach the point where it is interrupted.
REACHES_WITHIN = 1800


def roots_being_made(clone, log):
    """Whether a root is being made in the cache: a bare one, or an image, or
    an image's copy that lists its packages."""
    return (CACHE / "making-bare").exists() or any(CACHE.glob("*-making"))


def both_systems_run(clone, log):
    """Whether the workflows have started on both systems."""
    system_logs = (clone / f"build/ci/{role}-system.log" for role in ("release", "second"))
    return all(system_log.exists() and
               "::: stage workflows: started" in system_log.read_text(errors="replace")
               for system_log in system_logs)


def image_names():
    """The images in the cache, and the bare roots: what a run takes as whole."""
    if not CACHE.is_dir():
        return set()
    return {entry.name for entry in CACHE.iterdir()
            if entry.name.endswith(".tar") or
            (entry.is_dir() and not entry.name.endswith("making") and entry.name != "making-bare")}


def whole(made):
    """Whether a bare root's tarball reads to its end, or an image's every
    package is installed: what a later run takes for whole."""
    if made.name.endswith(".tar"):
        command = ["tar", "-tf", str(made)]
    else:
        command = ["dpkg", f"--root={made}", "--audit"]
    checked = subprocess.run(command, capture_output=True, text=True, check=False)
    return checked.returncode == 0 and (made.name.endswith(".tar") or not checked.stdout.strip())


def host_state():
    """This machine's files and names that no run may change."""
    def digest(path):
        try:
            return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()
        except FileNotFoundError:
            return None
    return {
        "files": {path: digest(path) for path in HOST_FILES},
        "/dev": sorted(os.listdir("/dev")),
        "temporary files": sorted(name for name in os.listdir("/tmp")
                                  if name.startswith(TEMPORARY_PREFIXES)),
        "host name": os.uname().nodename,
    }


def session_processes(session):
    """The processes of the session a run started, with their command lines."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == session and fields[0] != "Z":
            found.append(f"{entry.name}: {command.strip() or stat.split()[1]}")
    return found


def mounts_under(*folders):
    """The mount points this machine has under the folders."""
    points = []
    for line in pathlib.Path("/proc/self/mountinfo").read_text().splitlines():
        point = line.split()[4].replace("\\040", " ")
        if any(point == str(folder) or point.startswith(f"{folder}/") for folder in folders):
            points.append(point)
    return points


def left_behind(clone, session, before):
    """What a run left that it should not have: processes, mounts, changed files."""
    deadline = time.monotonic() + ENDS_WITHIN
    while (processes := session_processes(session)) and time.monotonic() < deadline:
        time.sleep(0.2)
    faults = [f"a process still runs, {process}" for process in processes]
    faults += [f"still mounted: {point}" for point in mounts_under(clone, CACHE)]
    after = host_state()
    faults += [f"this machine's {what} changed: {before[what]} became {after[what]}"
               for what in before if before[what] != after[what]]
    return faults


def start(clone, stages, log, wrapper=(), environment=None):
    """bash .ci/run STAGES in the clone, in a session (and process group) of its own, under the
    wrapper's command and with the environment's variables added."""
    with log.open("w") as output:
        return subprocess.Popen([*wrapper, "bash", ".ci/run", *stages], cwd=clone,
                                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                env={**os.environ, "CI": "true", **(environment or {})},
                                start_new_session=True)


def ended_within(run, seconds):
    """Whether the run ends within seconds; if not, its process group is
    killed."""
    try:
        run.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        return False


def interrupted(clone, stages, number, point, settle, log):
    """Faults of a run interrupted by the signal number, settle seconds after it reaches the
    point."""
    before = (host_state(), image_names())
    run = start(clone, stages, log)
    deadline = time.monotonic() + REACHES_WITHIN
    while not point(clone, log):
        if run.poll() is not None or time.monotonic() > deadline:
            run.kill()
            run.wait()
            return [f"the run ended before it reached the point ({run.returncode}): see {log}"]
        time.sleep(0.1)
    time.sleep(settle)
    if run.poll() is not None:
        return [f"the run ended ({run.returncode}) before the signal came: see {log}"]
    os.killpg(run.pid, number)
    signalled = time.monotonic()
    if not ended_within(run, ENDS_WITHIN):
        return [f"the run had not ended {ENDS_WITHIN} s after the signal; killed"]
    faults = [] if run.returncode != 0 else ["the run passed, though interrupted"]
    faults += left_behind(clone, run.pid, before[0])
    faults += [f"a half-made image or root in the cache: {name}"
               for name in sorted(image_names() - before[1]) if not whole(CACHE / name)]
    print(f"interrupted {time.monotonic() - signalled:.1f} s before it ended, with status "
          f"{run.returncode}", flush=True)
    return faults


def cut_off(clone, stages, log):
    """Faults of a run with no network and no roots made: it must fail at once, saying why."""
    cache = log.with_suffix(".cache")
    cache.mkdir()
    began = time.monotonic()
    run = start(clone, stages, log, ("unshare", "--net"), {"AGE_CALCULATOR_CI_CACHE": str(cache)})
    if not ended_within(run, REACHES_WITHIN):
        return [f"the run, cut off, had not ended after {REACHES_WITHIN} s; killed"]
    said = log.read_text(errors="replace")
    faults = [] if run.returncode != 0 else ["the run passed, cut off"]
    if not re.search(r"Debian's archive \(\S+\) cannot be reached", said):
        faults.append(f"the run did not say that Debian's archive cannot be reached: see {log}")
    if "Traceback" in said:
        faults.append(f"the run showed a traceback: see {log}")
    if time.monotonic() - began > ENDS_WITHIN:
        faults.append(f"the run took {time.monotonic() - began:.0f} s to fail")
    faults += [f"a half-made root in the empty cache: {entry.name}" for entry in cache.iterdir()]
    return faults


def passes(clone, stages, log):
    """Faults of a run that must pass, and leave nothing behind."""
    before = host_state()
    run = start(clone, stages, log)
    run.wait()
    faults = [] if run.returncode == 0 else [f"the run failed ({run.returncode}): see {log}"]
    return faults + left_behind(clone, run.pid, before)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--whole", action="store_true", help="interrupt whole runs")
    whole = parser.parse_args().whole
    made_roots = [] if whole else ["facts", "second-system:facts"]
    both_run = [] if whole else ["workflows", "second-system:workflows"]
    work = REPOSITORY / "build/ci/interrupted"
    clone = work / "clone"
    if mounts_under(work):
        sys.exit(f"{work} holds mounts: left in place")
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    subprocess.run(["git", "clone", "--quiet", str(REPOSITORY), str(clone)], check=True)
    failed = False
    for what, faults in (
            ("a Ctrl-C while the roots are made",
             lambda: interrupted(clone, made_roots, signal.SIGINT, roots_being_made, 0,
                                 work / "ctrl-c.log")),
            ("a SIGTERM while both systems run",
             lambda: interrupted(clone, both_run, signal.SIGTERM, both_systems_run, 2,
                                 work / "sigterm.log")),
            ("a run cut off from the network",
             lambda: cut_off(clone, made_roots, work / "cut-off.log")),
            ("the next run", lambda: passes(clone, made_roots, work / "next.log"))):
        print(f"{what}:", flush=True)
        found = faults()
        for fault in found:
            print(f"  WRONG: {fault}", flush=True)
        failed = failed or bool(found)
        print("  right" if not found else "", flush=True)
    if failed:
        sys.exit(f"interrupted, .ci/run left what it should not: the runs' output is in {work}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
