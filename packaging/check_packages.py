#!/usr/bin/env python3
"""Checks each package of a release: unpacks it into a scratch folder,
compares the files it holds with the layout its users expect, and runs the
program found there on the ordinary example, comparing its whole output. The
Windows program runs under Wine.

Usage: python3 packaging/check_packages.py [DIST_DIR]   (default: build/dist)
"""

import dataclasses
import fnmatch
import os
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import zipfile

TESTS = pathlib.Path(__file__).resolve().parent.parent / "tests"
WINE_SESSION = TESTS / "wine_session.cmake"
sys.path.insert(0, str(TESTS))
import dialogue


def unpack_deb(package, folder):
    subprocess.run(["dpkg-deb", "-x", package, folder], check=True)


def unpack_rpm(package, folder):
    with subprocess.Popen(["rpm2cpio", package],
                          stdout=subprocess.PIPE) as payload:
        subprocess.run(["cpio", "-idm", "--quiet"], stdin=payload.stdout,
                       cwd=folder, check=True)
    if payload.returncode:
        raise subprocess.CalledProcessError(payload.returncode, "rpm2cpio")


def rpm_owned_directories(package):
    """The package owns its licence folder and none of the system's."""
    listing = subprocess.run(
        ["rpm", "-qp", "--queryformat", "[%{FILEMODES:perms} %{FILENAMES}\n]",
         package], capture_output=True, text=True, check=True).stdout
    owned = [line.split(" ", 1)[1] for line in listing.splitlines()
             if line.startswith("d")]
    wanted = ["/usr/share/licenses/age-calculator"]
    return [] if owned == wanted else [f"owns the folders {owned}, want {wanted}"]


def nothing_more(package):
    del package
    return []


def unpack_tar(package, folder):
    # The data filter refuses links and paths out of the folder; Debian 12's
    # Python (3.11.2) predates it, and there the archive is our own build's.
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    with tarfile.open(package) as archive:
        archive.extractall(folder, **safe)


def unpack_zip(package, folder):
    with zipfile.ZipFile(package) as archive:
        archive.extractall(folder)


def run_plainly(command, folder, environment=None, timeout=60):
    del folder
    return subprocess.run(command, input=dialogue.ORDINARY_ANSWERS,
                          capture_output=True, env=environment,
                          timeout=timeout, check=False)


def run_under(emulator):
    """Runs an ARM program under qemu-user; it is static, so needs no -L."""
    def run(command, folder):
        return run_plainly([emulator, *command], folder)
    return run


def run_under_wine(command, folder):
    """Runs in a fresh prefix, inside the Wine session the Windows build's
    tests use, so that Wine's services hold no pipe of ours."""
    environment = {**os.environ, "WINEPREFIX": str(folder / "wine"),
                   "WINEDEBUG": "-all"}

    def wine_session(action):
        return subprocess.run(
            ["cmake", "-D", f"ACTION={action}", "-D", "WINE=wine",
             "-D", "WINESERVER=wineserver", "-P", str(WINE_SESSION)],
            env=environment, check=action == "start")

    wine_session("start")
    try:
        return run_plainly(["wine", *command], folder, environment,
                           timeout=120)
    finally:
        wine_session("stop")


@dataclasses.dataclass(frozen=True)
class Kind:
    pattern: str
    unpack: object
    files: tuple  # every file it holds; * is the archive's one top folder
    program: str
    run: object = run_plainly
    newline: str = "\n"
    more_problems: object = nothing_more


LINUX_ARCHIVE_FILES = ("*/LICENSE", "*/README.md", "*/bin/age_calculator",
                       "*/share/man/man1/age_calculator.1")
KINDS = (
    Kind("*.deb", unpack_deb,
         ("usr/bin/age_calculator",
          "usr/share/doc/age-calculator/changelog.gz",
          "usr/share/doc/age-calculator/copyright",
          "usr/share/man/man1/age_calculator.1.gz"),
         "usr/bin/age_calculator"),
    Kind("*.rpm", unpack_rpm,
         ("usr/bin/age_calculator",
          "usr/share/licenses/age-calculator/LICENSE",
          "usr/share/man/man1/age_calculator.1.gz"),
         "usr/bin/age_calculator", more_problems=rpm_owned_directories),
    Kind("*-Linux-x86_64.tar.gz", unpack_tar, LINUX_ARCHIVE_FILES,
         "*/bin/age_calculator"),
    Kind("*-Linux-aarch64.tar.gz", unpack_tar, LINUX_ARCHIVE_FILES,
         "*/bin/age_calculator", run_under("qemu-aarch64")),
    Kind("*-Linux-armv7l.tar.gz", unpack_tar, LINUX_ARCHIVE_FILES,
         "*/bin/age_calculator", run_under("qemu-arm")),
    Kind("*-Windows-x86_64.zip", unpack_zip,
         ("*/LICENSE.txt", "*/README.txt", "*/age_calculator.exe"),
         "*/age_calculator.exe", run_under_wine, "\r\n"),
)


def problems_of(kind, package):
    """What is wrong with one package, as a list of lines."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        kind.unpack(package, folder)
        held = sorted(str(path.relative_to(folder)) for path in
                      folder.rglob("*") if not path.is_dir())
        if len(held) != len(kind.files) or not all(
                fnmatch.fnmatch(path, pattern)
                for path, pattern in zip(held, kind.files)):
            return [f"holds {held}, want {list(kind.files)}"]
        problems = kind.more_problems(package)
        for text in folder.glob("*/*.txt"):
            lines = text.read_bytes().split(b"\n")
            if lines[-1] or any(not line.endswith(b"\r") for line in lines[:-1]):
                problems.append(f"{text.name} has lines not ending in CR LF")
        program = next(folder.glob(kind.program))
        result = kind.run([str(program)], folder)
        expected = dialogue.piped_transcript(dialogue.ORDINARY_AGE,
                                             kind.newline)
        if (result.stdout.decode() != expected or result.returncode
                or result.stderr):
            problems.append(f"status {result.returncode}, stderr "
                            f"{result.stderr!r}\n  expected {expected!r}\n"
                            f"  got      {result.stdout.decode()!r}")
        return problems


def main():
    dist = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/dist")
    packages = sorted(path for path in dist.iterdir()
                      if path.name != "SHA256SUMS")
    failures = 0
    for kind in KINDS:
        matching = [path for path in packages
                    if fnmatch.fnmatch(path.name, kind.pattern)]
        if len(matching) != 1:
            print(f"check_packages: want one {kind.pattern} in {dist}, "
                  f"found {len(matching)}")
            failures += 1
            continue
        packages.remove(matching[0])
        problems = problems_of(kind, matching[0])
        print(f"{matching[0].name}: {'WRONG' if problems else 'ok'}")
        for problem in problems:
            print(f"  {problem}")
        failures += bool(problems)
    for unknown in packages:
        print(f"check_packages: {unknown.name} is no package it knows")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
