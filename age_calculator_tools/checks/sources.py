"""The source release and the source RPM: the one must know the commit that
the build record names, the other must hold the one and its rpmbuild
recipe, and, where asked, rebuild into the release's binary RPM."""

import os
import pathlib
import subprocess
import tarfile
import tempfile

from . import rpm
from .. import PACKAGE_NAME
from .. import source_release as source_release_name


def rebuild_problems(dist, record, source_rpm):
    """The source RPM rebuilt as a user rebuilds it, at the release's time
    (its build requirements unchecked, since here they are Debian's
    packages), and its binary RPM against the release's, by rpmlint's
    rpmdiff: the same name, version, requirements and files, each with its
    mode and digest. Their build times and hosts may differ."""
    with tempfile.TemporaryDirectory() as top:
        built = subprocess.run(
            ["rpmbuild", "--rebuild", "--nodeps", "--define", f"_topdir {top}",
             str(source_rpm)], capture_output=True, text=True, check=False,
            env={**os.environ, "SOURCE_DATE_EPOCH": record["Source-Date-Epoch"]})
        if built.returncode:
            return [f"rpmbuild --rebuild fails: {built.stderr.strip()[-2000:]}"]
        rebuilt = next(pathlib.Path(top, "RPMS").glob("*/*.rpm"))
        released = dist / rebuilt.name
        if not released.exists():
            return [f"rebuilds into {rebuilt.name}, which the release lacks"]
        differences = subprocess.run(["rpmdiff", str(released), str(rebuilt)],
                                     capture_output=True, text=True, check=False)
        if differences.returncode:
            return [f"rebuilds into {rebuilt.name} unlike the release's, as rpmdiff shows:\n"
                    f"{differences.stdout}{differences.stderr}"]
        return []


def examine(dist, record, rebuild=False):
    """([the source release, the source RPM], problems); with rebuild, the
    source RPM rebuilt too."""
    commit = record["Commit"]
    source_release = dist / source_release_name(record["Version"])
    source_rpm = next(dist.glob("*.src.rpm"), None)
    # A partial release may hold neither.
    if not source_release.exists() or source_rpm is None:
        held = [path for path in (source_release, source_rpm) if path and path.exists()]
        lacking = "no source RPM" if source_release.exists() else f"no {source_release.name}"
        return held, [f"{dist} holds {lacking}: the sources were not checked"]
    problems = []
    with tarfile.open(source_release) as archive:
        recorded = archive.extractfile(
            f"{source_release.name.removesuffix('.tar.gz')}/packaging/"
            "source-commit").read().decode().strip()
    if recorded != commit:
        problems.append(f"{source_release.name} records the commit "
                        f"{recorded}, BUILDINFO {commit}")
    with tempfile.TemporaryDirectory() as scratch:
        rpm.unpack(source_rpm, scratch)
        held = sorted(path.name for path in pathlib.Path(scratch).iterdir())
        packed = pathlib.Path(scratch, source_release.name)
        if (held != sorted([f"{PACKAGE_NAME}.recipe", source_release.name])
                or packed.read_bytes() != source_release.read_bytes()):
            problems.append(f"{source_rpm.name} holds {held}, not the recipe "
                            f"and {source_release.name} as released")
    if rebuild:
        problems += rebuild_problems(dist, record, source_rpm)
    return [source_release, source_rpm], problems
