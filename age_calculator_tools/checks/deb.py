"""Debian packages: unpacked with dpkg-deb; each library their program
needs must come from a package their Depends names, and their least system
is the C library version Depends asks for, if it asks for one. What their
program holds of other sources, Built-Using names, and their copyright
file lists with the terms of each."""

import pathlib
import re
import subprocess

from . import Contents
from .. import components, static_deb


def field(package, name):
    return subprocess.run(["dpkg-deb", "--field", package, name],
                          capture_output=True, text=True, check=True).stdout


def examine(package, folder):
    subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
    depends = field(package, "Depends")
    declared = {name.split()[0] for name in depends.replace("|", ",").split(",")
                if name.strip()}
    architecture = field(package, "Architecture").strip()
    built_using = frozenset(re.findall(r"([a-z0-9.+-]+) \(= ([^)\s]+)\)",
                                       field(package, "Built-Using")))

    def undeclared(program):
        """Each library the program needs whose package the .deb does not
        depend on (as this Debian system places the library: for another
        machine, in its cross package, named as the package it stands
        for)."""
        problems = []
        for library in program.libraries:
            owners = subprocess.run(["dpkg-query", "--search", f"*/{library}"],
                                    capture_output=True, text=True,
                                    check=False).stdout
            owner_names = {line.split(":")[0].removesuffix(
                f"-{architecture}-cross") for line in owners.splitlines()}
            if not owner_names & declared:
                problems.append(undeclared_library(library, owner_names, depends))
        return problems

    # A static program depends on nothing: its least system is its own.
    libc = re.search(r"libc6 \(>= ([\d.]+)\)", depends)
    minimum = f"C library {libc.group(1)}" if libc else None
    return Contents(problems=copyright_problems(folder, built_using), minimum=minimum,
                    undeclared=undeclared, components=built_using)


def undeclared_library(library, owner_names, depends):
    return (f"needs {library} ({', '.join(sorted(owner_names))}), which Depends "
            f"({depends.strip()}) lacks")


def copyright_problems(folder, built_using):
    """The copyright file against Built-Using: the same sources, and the
    terms of each library it lists."""
    copyright = next(pathlib.Path(folder).glob("usr/share/doc/*/copyright")).read_text("utf-8")
    found = components.listed(copyright)
    listed = {(library.source, library.source_version) for library in found}
    problems = [] if listed == built_using else [
        f"its copyright file names the sources {sorted(listed)}, Built-Using {sorted(built_using)}"]
    for library in found:
        terms = components.terms(library)
        if terms is not None and static_deb.folded(terms).rstrip("\n") not in copyright:
            problems.append(f"its copyright file lacks the terms of {library.library} "
                            f"({library.package}'s copyright file)")
    return problems
