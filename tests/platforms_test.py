"""Checks the table of docs/platforms.md against cmake/platforms.json, the
one list of platforms: a row for every package the release makes, naming what
its program's hardening is as the table claims it (which the package check
then finds in the program itself), and the least system where the table
claims one. And checks that the documents' prose
names no Linux machine that the table lacks, by any of the names Debian's
dpkg knows for machines or that uname -m gives, so that a row removed fails
until the prose agrees; and that the README's lists of machines, as uname -m
and as Arch name them, hold every row's, so that a row added fails until
they do.

Usage: platforms_test.py docs/platforms.md cmake/platforms.json
"""

import json
import pathlib
import re
import sys

from age_calculator_tools.platforms import machine_packages, table_rows
from documents import documents


def packaged(platforms):
    """{file name, as the table names it: (its key, the entry that claims its
    program's hardening and least system)} for every package the release
    makes."""
    found = {package.file: (f"packages {package.kind} {package.architecture}",
                            {"hardening": package.hardening})
             for package in machine_packages(platforms)}
    found[platforms["packages"]["windows"]["file"]] = ("packages windows",
                                                      platforms["packages"]["windows"])
    for name, entry in platforms["webassembly"].items():
        for file in (f"age_calculator-VERSION-{name}.wasm", "age_calculator-VERSION.html"):
            found[file] = (f"webassembly {name}", entry)
    return found


DPKG_TABLES = pathlib.Path("/usr/share/dpkg")
# uname -m's names for 32-bit ARM and 64-bit little-endian POWER, which
# dpkg's tables do not use.
UNAME_ONLY = re.compile(r"armv\d+[lb]|ppc64le")
# The names in dpkg's tables that are also English words ("an alpha release").
ENGLISH = {"alpha", "arc", "arm"}


def machine_names():
    """Every name that dpkg's tables give a Linux machine: its Debian CPU
    and architecture names and the GNU CPU name. None where dpkg is not."""
    names = set()
    try:
        for line in (DPKG_TABLES / "cputable").read_text().splitlines():
            if line and not line.startswith("#"):
                names.update(line.split()[:2])
        for line in (DPKG_TABLES / "tupletable").read_text().splitlines():
            if "-gnu-linux-" in line and not line.startswith("#"):
                names.add(line.split()[1])
    except OSError:
        pass
    names.discard("<cpu>")
    return names


def stale_names(document, platforms, known):
    """Each line of a document that names a machine with no row."""
    ours = set()
    for machine, entry in platforms["linux"].items():
        ours |= {machine, entry.get("debian"), entry.get("triple", "").split("-")[0]}
    problems = []
    for number, line in enumerate(document.read_text("utf-8").splitlines(), 1):
        # Those that are also English words name a machine only in code
        # form or in parentheses, as the documents write machines.
        marked = set(re.findall(r"[`(]([a-z][a-z0-9_]*)[`)]", line))
        for word in dict.fromkeys(re.findall(r"[a-z][a-z0-9_]*", line)):
            if word in ENGLISH and word not in marked:
                continue
            if (word in known or UNAME_ONLY.fullmatch(word)) and word not in ours:
                problems.append(f"{document.name}, line {number}: names the "
                                f"machine {word}, which cmake/platforms.json "
                                "has no row for")
    return problems


def unlisted_machines(readme, marker, machines, naming):
    """The README's list of the machines, in the paragraph whose line holds
    marker, for whoever picks a package: each of machines must be in it."""
    lines = readme.read_text("utf-8").splitlines()
    for number, line in enumerate(lines, 1):
        if marker in line:
            paragraph = "\n".join(lines[number - 1:lines.index("", number)])
            listed = set(re.findall(r"`([^`]+)`", paragraph))
            missing = sorted(set(machines) - listed)
            return [f"{readme.name}, line {number}: the machines {naming} lack "
                    f"{', '.join(missing)}, which cmake/platforms.json has a row for"] if missing else []
    return [f"{readme.name}: no list of the machines {naming}"]


def main():
    stated, table = (pathlib.Path(argument) for argument in sys.argv[1:])
    platforms = json.loads(table.read_text("utf-8"))
    packages = packaged(platforms)
    wanted = {key for key, _ in packages.values()}
    problems = []
    for platform, package, program, needs, *_ in table_rows(stated):
        named = re.fullmatch(r"`([^`]+)`", package)
        if not named:
            continue  # a platform built and tested, but not packaged
        key, entry = packages.get(named.group(1), (None, None))
        if entry is None:
            problems.append(f"{platform}: {package} is in no entry of {table}")
            continue
        wanted.discard(key)
        # A WebAssembly module claims no hardening: it cannot have any.
        claimed = ", ".join(entry.get("hardening", ()))
        if program != claimed:
            problems.append(f"{platform}: {stated.name} says {program!r}, "
                            f"{table} ({key}) says {claimed!r}")
        if entry.get("minimum", needs) not in needs:
            problems.append(f"{platform}: {stated.name} says it needs {needs!r}, "
                            f"{table} ({key}) claims {entry['minimum']!r}")
    problems += [f"no row in {stated.name} for {key} of {table}" for key in sorted(wanted)]
    # The least Windows is named only as the table claims it.
    minimum = platforms["packages"]["windows"]["minimum"]
    known = machine_names()
    for document in documents():
        for number, line in enumerate(document.read_text("utf-8").splitlines(), 1):
            other = re.search(r"Windows (XP|Vista|\d+\.\d+)", line.replace(minimum, ""))
            if other:
                problems.append(f"{document.name}, line {number}: names "
                                f"{other.group(0)}; {table} claims {minimum!r}")
        problems += stale_names(document, platforms, known)
        if document.name == "README.md":
            problems += unlisted_machines(document, "`uname -m`", platforms["linux"],
                                          "`uname -m` names")
            problems += unlisted_machines(document, "as Arch names it",
                                          [entry["arch"] for entry in platforms["linux"].values()
                                           if "arch" in entry], "as Arch names them")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
