"""Archives, the Linux machines' .tar.gz and Windows' .zip: unpacked with
Python; an archive declares no dependency, so its program may need no
library beyond the system's own; a Windows archive's text files end their
lines in CR LF; its notice names the libraries compiled into the program (a
Linux program's static link always takes in the C library) and carries the
terms of each, as its package's copyright file on this system states them,
and every licence text those terms refer to, as this system holds it.
Their least system is their program's."""

import pathlib
import tarfile
import zipfile

from . import Contents
from .. import components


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


def lacks_terms(library, package):
    return f"NOTICE lacks the terms of {library} ({package}'s copyright file)"


def notice_problems(text, found, linux):
    """What is wrong with a notice's text (its lines ending in LF) that
    names the libraries found."""
    problems = []
    if linux and "libc.a" not in {library.library for library in found}:
        problems.append("NOTICE does not name the C library, which the program holds")
    for library in found:
        terms = components.terms(library)
        if terms is not None and terms not in text:
            problems.append(lacks_terms(library.library, library.package))
    for name in components.common_licences(text):
        licence = components.common_licence(name)
        if licence is None:
            problems.append(f"NOTICE refers to {components.COMMON_LICENCES / name}, which this "
                            "system lacks: its text was not checked")
        elif licence not in text:
            problems.append("NOTICE " + components.lacks_licence_text(name))
    return problems


def examine(package, folder):
    unpack(package, folder)
    problems, stated = [], set()
    for notice in pathlib.Path(folder).glob("*/NOTICE*"):
        text = notice.read_text("utf-8").replace("\r\n", "\n")
        found = components.listed(text)
        problems += notice_problems(text, found, linux=not package.name.endswith(".zip"))
        stated |= {(library.source, library.source_version) for library in found}
    for text in pathlib.Path(folder).glob("*/*.txt"):
        lines = text.read_bytes().split(b"\n")
        if lines[-1] or any(not line.endswith(b"\r") for line in lines[:-1]):
            problems.append(f"{text.name} has lines not ending in CR LF")
    return Contents(problems=problems, minimum=None, undeclared=undeclared,
                    components=frozenset(stated))
