"""SHA256SUMS, the release's list of its files, in the form sha256sum
--check reads ("DIGEST  NAME", a line each): read here, and the one way the
tools take a file's SHA-256.

Run as a program, it makes a copy of a release into the release as anyone
rebuilds it: without what only the publisher's key makes (the signatures,
the key), and its sums without them.

Usage: python3 -m age_calculator_tools.sums unsign DIST
"""

import hashlib
import pathlib
import sys

from .repositories import SIGNED

NAME = "SHA256SUMS"
SIGNATURE = NAME + ".asc"  # the publisher's detached signature of it


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def read(path):
    """{file name: SHA-256}, in the file's order."""
    sums = {}
    for line in path.read_text("utf-8").splitlines():
        digest, _, name = line.partition("  ")
        sums[name] = digest
    return sums


def unsign(dist):
    for name in (SIGNATURE, *SIGNED):
        (dist / name).unlink(missing_ok=True)
    listed = read(dist / NAME)
    (dist / NAME).write_text("".join(f"{digest}  {name}\n" for name, digest in listed.items()
                                     if name not in SIGNED))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "unsign":
        sys.exit(__doc__)
    unsign(pathlib.Path(sys.argv[2]))
