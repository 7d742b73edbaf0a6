#!/usr/bin/env python3
"""Unpacks each package made by the package presets into a scratch folder and
runs the program found there on the ordinary example, comparing its whole
output; the Windows program runs under Wine.

Usage: python3 packaging/check_packages.py [BUILD_DIR]   (default: build)
"""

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
import dialogue  # noqa: E402


def expected_output(newline):
    return dialogue.piped_transcript(dialogue.ORDINARY_AGE, newline)


def unpack_deb(package, folder):
    subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
    return [folder / "usr/bin/age_calculator"]


def unpack_tar(package, folder):
    # The data filter refuses links and paths out of the folder; Debian 12's
    # Python (3.11.2) predates it, and there the archive is our own build's.
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    with tarfile.open(package) as archive:
        archive.extractall(folder, **safe)
    return list(folder.glob("*/bin/age_calculator"))


def unpack_zip(package, folder):
    with zipfile.ZipFile(package) as archive:
        archive.extractall(folder)
    programs = list(folder.glob("*/age_calculator.exe"))
    for program in programs:  # zip keeps no Unix permissions
        program.chmod(0o755)
    return programs


def run_under_wine(program, folder):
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
        return subprocess.run(["wine", str(program)],
                              input=dialogue.ORDINARY_ANSWERS,
                              capture_output=True, env=environment,
                              timeout=120, check=False)
    finally:
        wine_session("stop")


PACKAGES = (
    ("package-deb/*.deb", unpack_deb, False),
    ("package-linux/*.tar.gz", unpack_tar, False),
    ("package-windows/*.zip", unpack_zip, True),
)


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    failures = 0
    for pattern, unpack, windows in PACKAGES:
        packages = sorted(build.glob(pattern))
        if len(packages) != 1:
            print(f"check_packages: want one {pattern} under {build}, "
                  f"found {len(packages)}")
            failures += 1
            continue
        with tempfile.TemporaryDirectory() as scratch:
            folder = pathlib.Path(scratch)
            programs = unpack(packages[0], folder)
            if len(programs) != 1:
                print(f"check_packages: {packages[0].name}: no single program")
                failures += 1
                continue
            if windows:
                result = run_under_wine(programs[0], folder)
            else:
                result = subprocess.run([programs[0]],
                                        input=dialogue.ORDINARY_ANSWERS,
                                        capture_output=True, timeout=60,
                                        check=False)
            expected = expected_output("\r\n" if windows else "\n")
            good = (result.stdout.decode() == expected
                    and result.returncode == 0 and not result.stderr)
            print(f"{packages[0].name}: {'ok' if good else 'WRONG OUTPUT'}")
            if not good:
                print(f"  status {result.returncode}, stderr {result.stderr!r}"
                      f"\n  expected {expected!r}\n  got      "
                      f"{result.stdout.decode()!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
