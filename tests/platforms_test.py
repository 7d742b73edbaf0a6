"""Checks the table of docs/platforms.md against cmake/platforms.json, the
one list of platforms: a row for every package the release makes, naming what
its program's hardening is as the table claims it (which the package check
then finds in the program itself), and the least system where the table
claims one. And checks that the documents' prose
names no Linux machine that the table lacks, by any of the names Debian's
dpkg knows for machines or that uname -m gives, so that a row removed fails
until the prose agrees; and that the README's list of machines, as uname -m
names them, holds every row's, so that a row added fails until it does.

Usage: platforms_test.py docs/platforms.md cmake/platforms.json
"""

import json
import pathlib
import re
import sys

from age_calculator_tools.platforms import table_rows
from documents import documents


def entry_for(package, platforms):
    """The platforms.json entry of a package named as the table names it."""
    linux = re.fullmatch(r"age_calculator-VERSION-Linux-(\w+)\.tar\.gz", package)
    if linux:
        return f"linux {linux.group(1)}", platforms["linux"].get(linux.group(1))
    if re.fullmatch(r"age_calculator-VERSION(-wasm32-wasi\.wasm|\.html)", package):
        return "webassembly wasm32-wasi", platforms["webassembly"]["wasm32-wasi"]
    deb = re.fullmatch(r"age-calculator_VERSION_(\w+)\.deb", package)
    if deb:
        rows = [entry for entry in platforms["linux"].values()
                if entry["debian"] == deb.group(1)]
        if rows and "deb program" in rows[0]:
            # It holds that machine's program.
            return (f"packages deb {deb.group(1)}",
                    platforms["linux"][rows[0]["deb program"]])
        return (f"packages deb {deb.group(1)}",
                platforms["packages"]["deb"] if rows else None)
    rpm = re.fullmatch(r"age-calculator-VERSION-1\.(\w+)\.rpm", package)
    if rpm:
        fedora = platforms["linux"].get(rpm.group(1), {}).get("fedora")
        return (f"packages rpm {rpm.group(1)}",
                platforms["packages"]["rpm"] if fedora else None)
    kind = ("deb" if package.endswith(".deb") else "rpm"
            if package.endswith(".rpm") else "windows"
            if package.endswith("-Windows-x86_64.zip") else None)
    return f"packages {kind}", platforms["packages"].get(kind)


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


def unlisted_machines(readme, platforms):
    """The README's list of the machines, as uname -m names them, for
    whoever picks an archive: each row's machine must be in it."""
    lines = readme.read_text("utf-8").splitlines()
    for number, line in enumerate(lines, 1):
        if "`uname -m`" in line:
            paragraph = "\n".join(lines[number - 1:lines.index("", number)])
            listed = set(re.findall(r"`([^`]+)`", paragraph))
            missing = sorted(set(platforms["linux"]) - listed)
            return [f"{readme.name}, line {number}: the machines `uname -m` names lack "
                    f"{', '.join(missing)}, which cmake/platforms.json has a row for"] if missing else []
    return [f"{readme.name}: no list of the machines `uname -m` names"]


def main():
    stated, table = (pathlib.Path(argument) for argument in sys.argv[1:])
    platforms = json.loads(table.read_text("utf-8"))
    wanted = {f"linux {machine}" for machine in platforms["linux"]} | {
        f"packages {kind}" for kind in platforms["packages"]
        if kind not in ("deb", "rpm")} | {
        f"packages deb {entry['debian']}" for entry in platforms["linux"].values()} | {
        f"packages rpm {machine}" for machine, entry in platforms["linux"].items()
        if entry.get("fedora")} | {
        f"webassembly {name}" for name in platforms["webassembly"]}
    problems = []
    for platform, package, program, needs, *_ in table_rows(stated):
        named = re.fullmatch(r"`([^`]+)`", package)
        if not named:
            continue  # a platform built and tested, but not packaged
        key, entry = entry_for(named.group(1), platforms)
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
            problems += unlisted_machines(document, platforms)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
