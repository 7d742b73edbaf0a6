"""Where the documents say a package installs, against what it needs: each
release they name, as cmake/platforms.json's distributions give it (its
architectures, the C library and the libstdc++ it has), must have the
package's architecture and all its program needs: the C library its
Depends or Requires ask for, and each GLIBCXX symbol version its ELF needs.
"or later" in a clause (up to a ";") names every later release of the table
too, for each release the clause names. The claims read are the Needs cells
of docs/platforms.md's table, and the first cell of the README's install
table rows for apt and dnf, where every package of the kind must install on
some release they name. The install table's row for pacman names rolling
distributions, each clause as "NAME, NAME and NAME (MACHINE, MACHINE)": each
must have a port for each machine, each machine an Arch package, and each
Arch package a machine named."""

import dataclasses
import re

from .. import PROJECT
from ..platforms import PLATFORMS

# Arch Linux and its kin are rolling: a release of theirs is the latest.
ROLLING = {name: releases[0]["architectures"]
           for name, releases in PLATFORMS["distributions"].items()
           if releases[0]["release"] == "rolling"}
DISTRIBUTIONS = {name: releases for name, releases in PLATFORMS["distributions"].items()
                 if name not in ROLLING}
HEADING = "where the documents say the packages install"
README = PROJECT / "README.md"
ARCHITECTURES = "|".join(sorted({architecture for releases in DISTRIBUTIONS.values()
                                for release in releases
                                for architecture in release["architectures"]}))
# "Debian 12", "Raspberry Pi OS 12 (bookworm)"; and after one of them, "and
# 22.04 on amd64 or armhf": a release of the same distribution, for those
# architectures alone.
NAMED = re.compile(r"(?:({})|\band) (\d+(?:\.\d+)?)(?: \([a-z]+\))?"
                   r"(?: or later)?(?: on ((?:{})(?: or (?:{}))*)\b)?".format(
                       "|".join(map(re.escape, DISTRIBUTIONS)), ARCHITECTURES, ARCHITECTURES))
# The install table's row for each kind that a package manager installs,
# by the command in it; and the kind's name in a sentence.
INSTALL_COMMANDS = {kind: f"`{entry['installs with']}`"
                    for kind, entry in PLATFORMS["packages"].items() if "installs with" in entry}
KIND_NAMES = {kind: entry["called"] for kind, entry in PLATFORMS["packages"].items()
              if "called" in entry}


@dataclasses.dataclass(frozen=True)
class Needs:
    """What a .deb, RPM or Arch package needs of the system it installs on."""
    kind: str  # "deb", "rpm" or "arch"
    architecture: str  # as the distributions name it
    c_library: object  # "2.36", or None for a static program
    glibcxx: tuple  # each GLIBCXX_ version its program needs


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def needs_of(kind, architecture, minimum, versions_needed):
    """The Needs of a package, from its least system ("C library 2.36") and
    its program's symbol versions."""
    c_library = minimum.removeprefix("C library ") if minimum.startswith("C library ") else None
    return Needs(kind, architecture, c_library,
                 tuple(name for name in versions_needed if re.fullmatch(r"GLIBCXX_[\d.]+", name)))


def unmet(needs, distribution, release):
    """What the release lacks of what the package needs, or None."""
    if needs.architecture not in release["architectures"]:
        return f"{distribution} {release['release']} has no {needs.architecture}"
    if needs.c_library and version_key(release["C library"]) < version_key(needs.c_library):
        return (f"{distribution} {release['release']} has C library {release['C library']}, "
                f"the package needs {needs.c_library}")
    for name in needs.glibcxx:
        if version_key(release["GLIBCXX"]) < version_key(name.removeprefix("GLIBCXX_")):
            return (f"{distribution} {release['release']}'s libstdc++ has GLIBCXX_"
                    f"{release['GLIBCXX']}, the program needs {name}")
    return None


def named_releases(text):
    """(distribution, release, later, architectures) for each release the
    text names: later, the releases after it that "or later" names too;
    architectures, those an "on ..." limits it to, or None."""
    found, distribution = [], None
    for clause in text.split(";"):
        for match in NAMED.finditer(clause):
            distribution = match.group(1) or distribution
            if distribution is None:
                continue
            releases = DISTRIBUTIONS[distribution]
            names = [release["release"] for release in releases]
            if match.group(2) not in names:
                found.append((distribution, match.group(2), None, None))
                continue
            index = names.index(match.group(2))
            later = releases[index + 1:] if " or later" in clause else []
            limited = match.group(3).split(" or ") if match.group(3) else None
            found.append((distribution, releases[index], later, limited))
    return found


def cell_problems(where, text, packages, for_each_machine=False):
    """The problems of one claim, text, of where packages install. A claim
    for each machine (an install table's row: apt or dnf takes the package
    for the machine's architecture) claims nothing of a release that lacks
    a package's architecture; one for a package, every release it names."""
    problems, served = [], set()
    for distribution, release, later, limited in named_releases(text):
        if later is None:
            problems.append(f"{where}: names {distribution} {release}, which "
                            "cmake/platforms.json's distributions lack")
            continue
        for needs in packages:
            if limited is not None and needs.architecture not in limited:
                continue
            reasons = []
            for each in [release, *later]:
                if for_each_machine and limited is None and \
                        needs.architecture not in each["architectures"]:
                    continue
                reason = unmet(needs, distribution, each)
                if reason:
                    reasons.append(reason)
                else:
                    served.add(needs.architecture)
            if reasons:
                problems.append(f"{where}: says the {needs.architecture} {KIND_NAMES[needs.kind]} "
                                f"installs on {distribution} {release['release']}"
                                f"{' or later' if later else ''}, but {reasons[0]}")
    problems += [f"{where}: names no release the {needs.architecture} "
                 f"{KIND_NAMES[needs.kind]} installs on"
                 for needs in packages if needs.architecture not in served]
    return problems


def rolling_problems(where, text, packages):
    """The problems of the pacman row's claim, text, for the Arch packages."""
    problems, named = [], set()
    machines = {needs.architecture for needs in packages}
    for clause in text.split(";"):
        match = re.fullmatch(r"(.+) \(([^()]+)\)", clause.strip())
        if not match:
            problems.append(f"{where}: {clause.strip()!r} names no machine in parentheses")
            continue
        for distribution in re.split(r", | and ", match.group(1)):
            for machine in re.split(r", | and ", match.group(2)):
                named.add(machine)
                if distribution not in ROLLING:
                    problems.append(f"{where}: names {distribution}, which cmake/platforms.json's "
                                    "distributions lack as a rolling one")
                elif machine not in ROLLING[distribution]:
                    problems.append(f"{where}: says the {machine} Arch package installs on "
                                    f"{distribution}, which has no {machine}")
                elif machine not in machines:
                    problems.append(f"{where}: names {distribution} on {machine}, for which "
                                    "the release has no Arch package")
    problems += [f"{where}: names no distribution the {machine} Arch package installs on"
                 for machine in sorted(machines - named)]
    return problems


def problems(stated, cells):
    """The false claims of where the packages install. stated maps each
    package's file name to its Needs; cells, to the Needs cell that
    docs/platforms.md's table gives it and that cell's line
    (check_packages.stated_needs)."""
    found = []
    for name, needs in stated.items():
        if name in cells and needs.c_library:
            cell, line = cells[name]
            found += cell_problems(f"docs/platforms.md, line {line}", cell, [needs])
    lines = README.read_text("utf-8").splitlines()
    for kind, command in INSTALL_COMMANDS.items():
        packages = [needs for needs in stated.values() if needs.kind == kind]
        rows = [(number, line) for number, line in enumerate(lines, 1)
                if line.startswith("|") and command in line]
        if packages and len(rows) != 1:
            found.append(f"README.md: want one install table row with {command}, found {len(rows)}")
        for number, line in rows:
            where, cell = f"README.md, line {number}", line.strip("|").split("|")[0]
            if any(distribution in cell for distribution in ROLLING):
                found += rolling_problems(where, cell, packages)
            else:
                found += cell_problems(where, cell, packages, for_each_machine=True)
    return found
