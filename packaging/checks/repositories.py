"""The release's package repositories: apt/ and rpm/ hold each .deb and
binary RPM of the release, byte for byte; apt's Packages index lists each
with its checksum and its Release the Packages file's; createrepo_c's index
lists each RPM; and where the release is signed, each index's signature
verifies against the public key published beside them."""

import hashlib
import pathlib
import re
import subprocess
import tempfile

PUBLIC_KEY = "age-calculator.asc"


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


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
        f"{signature.name} does not verify against {PUBLIC_KEY}"]


def apt_problems(dist, folder, key):
    debs = sorted(dist.glob("*.deb"))
    held = sorted(folder.glob("pool/*/*.deb"))
    problems = []
    if [path.name for path in held] != [path.name for path in debs] or any(
            copy.read_bytes() != (dist / copy.name).read_bytes() for copy in held):
        problems.append(f"apt/pool holds {[path.name for path in held]}, not "
                        "the release's .debs as released")
    index = (folder / "Packages").read_text()
    listed = dict(re.findall(r"^Filename: (.+)\nSize: \d+\n(?:.+\n)*?SHA256: (\w+)$",
                             index, re.MULTILINE))
    wanted = {str(copy.relative_to(folder)): sha256(copy) for copy in held}
    if listed != wanted:
        problems.append(f"apt/Packages lists {listed}, want {wanted}")
    if f" {sha256(folder / 'Packages')} " not in (folder / "Release").read_text():
        problems.append("apt/Release does not hold the Packages file's SHA256")
    if key:
        problems += signature_problems(key, folder / "InRelease")
        problems += signature_problems(key, folder / "Release.gpg",
                                       folder / "Release")
    return problems


def rpm_problems(dist, folder, key):
    rpms = sorted(path for path in dist.glob("*.rpm")
                  if not path.name.endswith(".src.rpm"))
    held = sorted(folder.glob("*.rpm"))
    problems = []
    if [path.name for path in held] != [path.name for path in rpms] or any(
            copy.read_bytes() != (dist / copy.name).read_bytes() for copy in held):
        problems.append(f"rpm/ holds {[path.name for path in held]}, not the "
                        "release's binary RPMs as released")
    primary = next(folder.glob("repodata/*-primary.xml.gz"), None)
    if primary is None:
        return problems + ["rpm/repodata has no primary index"]
    listed = sorted(re.findall(r'<location href="([^"]+)"/>', subprocess.run(
        ["gzip", "-dc", str(primary)], capture_output=True, text=True,
        check=True).stdout))
    if listed != [path.name for path in held]:
        problems.append(f"rpm/repodata lists {listed}")
    if key:
        problems += signature_problems(key, folder / "repodata/repomd.xml.asc",
                                       folder / "repodata/repomd.xml")
    return problems


def examine(dist):
    """([what the repositories are made of], problems)."""
    key = dist / PUBLIC_KEY
    signed = (dist / "SHA256SUMS.asc").exists()
    problems = []
    if signed and not key.exists():
        problems.append(f"the release is signed, but {PUBLIC_KEY} is missing")
    key = key if signed and key.exists() else None
    problems += apt_problems(dist, dist / "apt", key)
    problems += rpm_problems(dist, dist / "rpm", key)
    return [dist / "apt", dist / "rpm", dist / PUBLIC_KEY], problems
