"""The release's package repositories: apt/ and rpm/ hold each .deb and
binary RPM of the release, byte for byte; apt's Packages index lists each
with its checksum and its Release the Packages file's; createrepo_c's index
lists each RPM; and where the release is signed, each index's signature
verifies against the public key published beside them."""

import pathlib
import re
import subprocess
import tempfile

# The module that makes them.
from .. import repositories as made
from ..sums import SIGNATURE, sha256


def signature_problems(key, signature, signed=None):
    """gpgv's verdict on a signature (clear-signed, or detached over signed)
    by the published key, as a list of at most one problem."""
    with tempfile.TemporaryDirectory() as scratch:
        keyring = pathlib.Path(scratch, "keyring.gpg")
        subprocess.run(["gpg", "--batch", "--quiet", "--homedir", scratch,
                        "--dearmor", "--output", str(keyring), str(key)],
                       check=True)
        result = subprocess.run(
            ["gpgv", "--keyring", str(keyring), str(signature),
             *([str(signed)] if signed else [])],
            capture_output=True, text=True, check=False)
    return [] if result.returncode == 0 else [
        f"{signature.name} does not verify against {made.PUBLIC_KEY}"]


def copies_problems(released, held, where, what):
    """A problem if the repository's folder does not hold exactly the
    release's packages, byte for byte."""
    if [path.name for path in held] == [path.name for path in released] and all(
            copy.read_bytes() == package.read_bytes()
            for copy, package in zip(held, released)):
        return []
    return [f"{where} holds {[path.name for path in held]}, not the release's "
            f"{what} as released"]


def apt_problems(dist, folder, key):
    held = sorted(folder.glob("pool/*/*.deb"), key=lambda path: path.name)
    problems = copies_problems(made.released_debs(dist), held, "apt/pool",
                               ".debs")
    index = (folder / "Packages").read_text()
    listed = dict(re.findall(r"^Filename: (.+)\nSize: \d+\n(?:.+\n)*?SHA256: (\w+)$",
                             index, re.MULTILINE))
    wanted = {str(copy.relative_to(folder)): sha256(copy) for copy in held}
    if listed != wanted:
        problems.append(f"apt/Packages lists {listed}, want {wanted}")
    if f" {sha256(folder / 'Packages')} " not in (folder / "Release").read_text():
        problems.append("apt/Release does not hold the Packages file's SHA256")
    if key:
        problems += signature_problems(key, dist / made.APT_CLEAR_SIGNED)
        problems += signature_problems(key, dist / made.APT_SIGNATURE,
                                       folder / "Release")
    return problems


def rpm_problems(dist, folder, key):
    held = sorted(folder.glob("*.rpm"))
    problems = copies_problems(made.released_rpms(dist), held, "rpm/",
                               "binary RPMs")
    primary = next(folder.glob("repodata/*-primary.xml.gz"), None)
    if primary is None:
        return problems + ["rpm/repodata has no primary index"]
    listed = sorted(re.findall(r'<location href="([^"]+)"/>', subprocess.run(
        ["gzip", "-dc", str(primary)], capture_output=True, text=True,
        check=True).stdout))
    if listed != [path.name for path in held]:
        problems.append(f"rpm/repodata lists {listed}")
    if key:
        problems += signature_problems(key, dist / made.RPM_SIGNATURE,
                                       folder / "repodata/repomd.xml")
    return problems


def examine(dist):
    """([what the repositories are made of], problems)."""
    key = dist / made.PUBLIC_KEY
    signed = (dist / SIGNATURE).exists()
    problems = []
    if signed and not key.exists():
        problems.append(f"the release is signed, but {made.PUBLIC_KEY} is "
                        "missing")
    key = key if signed and key.exists() else None
    problems += apt_problems(dist, dist / "apt", key)
    problems += rpm_problems(dist, dist / "rpm", key)
    return [dist / "apt", dist / "rpm", dist / made.PUBLIC_KEY], problems
