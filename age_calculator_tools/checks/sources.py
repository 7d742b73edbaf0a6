"""The source release and the source RPM: the one must know the commit that
the build record names, the other must hold the one and its rpmbuild
recipe."""

import pathlib
import tarfile
import tempfile

from . import rpm
from ..archives import source_release as source_release_name


def examine(dist, record):
    """([the source release, the source RPM], problems)."""
    commit = record["Commit"]
    source_release = dist / source_release_name(record["Version"])
    problems = []
    with tarfile.open(source_release) as archive:
        recorded = archive.extractfile(
            f"{source_release.name.removesuffix('.tar.gz')}/packaging/"
            "source-commit").read().decode().strip()
    if recorded != commit:
        problems.append(f"{source_release.name} records the commit "
                        f"{recorded}, BUILDINFO {commit}")
    source_rpm = next(dist.glob("*.src.rpm"))
    with tempfile.TemporaryDirectory() as scratch:
        rpm.unpack(source_rpm, scratch)
        held = sorted(path.name for path in pathlib.Path(scratch).iterdir())
        packed = pathlib.Path(scratch, source_release.name)
        if (held != sorted(["age-calculator.recipe", source_release.name])
                or packed.read_bytes() != source_release.read_bytes()):
            problems.append(f"{source_rpm.name} holds {held}, not the recipe "
                            f"and {source_release.name} as released")
    return [source_release, source_rpm], problems
