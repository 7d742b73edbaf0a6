"""Archives, the Linux machines' .tar.gz and Windows' .zip: unpacked with
Python; an archive declares no dependency, so its program may need no
library beyond the system's own; a Windows archive's text files end their
lines in CR LF. Their least system is their program's."""

import pathlib
import tarfile
import zipfile

from . import Contents


def unpack(package, folder):
    if package.name.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            archive.extractall(folder)
        return
    # The data filter refuses links and paths out of the folder; Debian 12's
    # Python (3.11.2) predates it, and there the archive is our own build's.
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    with tarfile.open(package) as archive:
        archive.extractall(folder, **safe)


def undeclared(program):
    return [f"needs {library}, which an archive cannot bring"
            for library in program.libraries
            if library not in program.system_libraries]


def examine(package, folder):
    unpack(package, folder)
    problems = []
    for text in pathlib.Path(folder).glob("*/*.txt"):
        lines = text.read_bytes().split(b"\n")
        if lines[-1] or any(not line.endswith(b"\r") for line in lines[:-1]):
            problems.append(f"{text.name} has lines not ending in CR LF")
    return Contents(problems=problems, minimum=None, undeclared=undeclared)
