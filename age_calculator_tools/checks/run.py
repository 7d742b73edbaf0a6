"""Runs a package's program on the ordinary example's answers: here, under
a qemu-user command for another machine's program, or under Wine."""

import os
import subprocess

from .. import PROJECT, dialogue

WINE_SESSION = PROJECT / "tests" / "wine_session.cmake"
WINE_ENVIRONMENT = PROJECT / "tests" / "wine-environment"


def plainly(command, folder, environment=None, timeout=60):
    del folder
    return subprocess.run(command, input=dialogue.ORDINARY_ANSWERS,
                          capture_output=True, env=environment,
                          timeout=timeout, check=False)


def mismatches(result, newline="\n"):
    """What differs from the ordinary example's whole output, status 0 and
    nothing on standard error, as problem lines."""
    expected = dialogue.piped_transcript(dialogue.ORDINARY_AGE, newline)
    if (result.stdout.decode() == expected and not result.returncode
            and not result.stderr):
        return []
    return [f"status {result.returncode}, stderr {result.stderr!r}\n"
            f"  expected {expected!r}\n  got      {result.stdout.decode()!r}"]


def under(emulator):
    """Runs a program for another machine under its qemu-user command (with
    -L and the machine's libraries, for a dynamically linked one)."""
    def run(command, folder):
        return plainly([*emulator, *command], folder)
    return run


def under_wine(command, folder):
    """Runs in a fresh prefix, inside the Wine session the Windows build's
    tests use, so that Wine's services hold no pipe of ours."""
    environment = dict(os.environ)
    for line in WINE_ENVIRONMENT.read_text("utf-8").splitlines():
        if line[:1].isupper():
            name, value = line.split("=", 1)
            environment[name] = value.replace("FOLDER", str(folder), 1)

    def wine_session(action):
        return subprocess.run(
            ["cmake", "-D", f"ACTION={action}", "-D", "WINE=wine",
             "-D", "WINESERVER=wineserver", "-P", str(WINE_SESSION)],
            env=environment, check=action == "start")

    wine_session("start")
    try:
        return plainly(["wine", *command], folder, environment, timeout=120)
    finally:
        wine_session("stop")
