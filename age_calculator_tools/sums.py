"""SHA256SUMS, the release's list of its files, in the form sha256sum
--check reads ("DIGEST  NAME", a line each): read here, and the one way the
tools take a file's SHA-256."""

import hashlib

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
