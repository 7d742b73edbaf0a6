"""Checks a published release against this checkout: rebuilds the release
(cmake -P packaging/dist.cmake) and reports, file by file, whether the bytes
match the published SHA256SUMS; where a file differs and the published one
is at hand, diffoscope's account of how, if diffoscope is installed
(Debian: diffoscope-minimal). Where any file differs, it names each
toolchain package whose installed version differs from the published
BUILDINFO: install the release's versions (Debian keeps every past version
at https://snapshot.debian.org) and run it again.

Usage: python3 -m age_calculator_tools.verify_release PUBLISHED [--rebuilt DIST]

PUBLISHED is a folder holding the release's SHA256SUMS and BUILDINFO, and
any of its files; each file there is checked against SHA256SUMS as well,
and, where the bill of materials is there, against the SHA-256 it states.
--rebuilt compares with a release already rebuilt into DIST instead of
rebuilding. Exits 0 when every file matches, 1 otherwise.
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

from . import PROJECT, bom, buildinfo, repositories, source_commit, sums


def toolchain_differences(published, installed):
    """Lines naming each package whose version differs between the two
    {package: version} maps."""
    lines = []
    for name in sorted(published.keys() | installed.keys()):
        was, now = published.get(name), installed.get(name)
        if was != now:
            lines.append(f"  {name}: the release was built with "
                         f"{was or 'none'}, installed here is {now or 'none'}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("published", type=pathlib.Path)
    parser.add_argument("--rebuilt", type=pathlib.Path)
    arguments = parser.parse_args()

    # Read before rebuilding: the published folder may be build/dist itself.
    published_sums = sums.read(arguments.published / sums.NAME)
    fields, published_packages = buildinfo.read(arguments.published / buildinfo.NAME)
    problems = 0
    for name, digest in published_sums.items():
        download = arguments.published / name
        if download.exists() and sums.sha256(download) != digest:
            print(f"{name}: the published file does not match SHA256SUMS")
            problems += 1
    document = arguments.published / bom.name(fields["Version"])
    if document.exists():
        for name, digest in bom.digests(json.loads(document.read_text("utf-8"))).items():
            download = arguments.published / name
            if download.exists() and sums.sha256(download) != digest:
                print(f"{name}: the published file does not match {document.name}")
                problems += 1

    # A rebuild on another system uses other package versions throughout:
    # said first, since every package will differ.
    system = buildinfo.build_system()
    if fields.get("Build-System") != system:
        print(f"the release was built on {fields.get('Build-System')}, this "
              f"machine runs {system}: rebuild it on "
              f"{fields.get('Build-System')} to get the same bytes")

    commit = source_commit(PROJECT)
    if fields.get("Commit") != commit:
        print(f"the release was built from commit {fields.get('Commit')}, "
              f"this checkout is at {commit}: check that commit out first")
        return 1

    with tempfile.TemporaryDirectory() as scratch:
        rebuilt = arguments.rebuilt
        if rebuilt is None:
            subprocess.run(["cmake", "-P", str(PROJECT / "packaging" /
                                               "dist.cmake")], check=True)
            rebuilt = pathlib.Path(scratch, "dist")
            shutil.copytree(PROJECT / "build" / "dist", rebuilt)
        differing = compare(arguments.published, published_sums, rebuilt)
        _, installed_packages = buildinfo.read(rebuilt / buildinfo.NAME)

    if differing:
        changes = toolchain_differences(published_packages, installed_packages)
        if changes:
            print("The toolchain differs from the release's BUILDINFO:")
            print("\n".join(changes))
            print("Install the release's versions (https://snapshot.debian.org "
                  "keeps every past version) and run this again.")
        else:
            print("The toolchain is the release's, as BUILDINFO names it.")
    return 1 if differing or problems else 0


def how_they_differ(published, rebuilt):
    """diffoscope's account of how two files differ, indented, where
    diffoscope is installed and the published file is at hand; else None."""
    diffoscope = shutil.which("diffoscope")
    if not diffoscope or not published.exists():
        return None
    account = subprocess.run([diffoscope, "--no-progress", "--text", "-",
                              str(published), str(rebuilt)],
                             capture_output=True, text=True, check=False)
    return "".join(f"    {line}\n" for line in account.stdout.splitlines())


def compare(published, published_sums, rebuilt):
    """Says, for each file of either release, whether the rebuild made the
    same bytes; returns how many files differ."""
    rebuilt_sums = sums.read(rebuilt / sums.NAME)
    differing = 0
    for name in sorted(published_sums.keys() | rebuilt_sums.keys()):
        if name in repositories.SIGNED:
            # Made with the publisher's key, which no rebuild has; checked
            # by apt, dnf or gpg against that key instead.
            print(f"{name}: a signature or key of the publisher's, not rebuilt")
            continue
        if name not in rebuilt_sums:
            verdict = "not made by this rebuild"
        elif name not in published_sums:
            verdict = "made by this rebuild, not published"
        elif published_sums[name] == rebuilt_sums[name]:
            print(f"{name}: same bytes")
            continue
        else:
            verdict = "DIFFERS"
            account = how_they_differ(published / name, rebuilt / name)
            if account:
                verdict += ", as diffoscope shows:\n" + account.rstrip("\n")
        print(f"{name}: {verdict}")
        differing += 1
    return differing


if __name__ == "__main__":
    sys.exit(main())
