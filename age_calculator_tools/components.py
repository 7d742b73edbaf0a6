"""What the linker took into a program: each static library that gave it a
member, as the program's link map names it (GNU ld's and wasm-ld's alike
write ARCHIVE(MEMBER) for each member they took), with the Debian package
that holds it, that package's version, and its source package and version.

Usage: python3 -m age_calculator_tools.components MAP [--notice FILE
         --what TEXT --source-release NAME [--crlf]]
  (MAP in the build folder, as the link wrote it; the libraries the build
  made are the program's own) prints a line per library: LIBRARY PACKAGE
  VERSION SOURCE SOURCE_VERSION; with --notice, writes the notice that ships
  beside the program: the libraries and their terms.
  Exits 1, naming the library, where no Debian package holds one: its terms
  are unknown, so nothing built with it may ship.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
from typing import NamedTuple

# An archive by its whole path, where a word begins, and the member taken.
LIBRARY_MEMBER = re.compile(r"(?<![^\s(])([^\s()]+\.a)\([^()\s]+\)")


class Component(NamedTuple):
    library: str
    package: str
    version: str
    source: str
    source_version: str


class Unowned(Exception):
    """A library that no Debian package holds."""


def libraries(link_map, build_folder):
    """The static libraries that the link map shows members taken from,
    each once, by its real path; but for the program's own, which the build
    made (under build_folder, where relative paths start)."""
    build_folder = os.path.realpath(build_folder)
    found = {os.path.realpath(os.path.join(build_folder, library))
             for library in LIBRARY_MEMBER.findall(link_map)}
    return sorted(library for library in found
                  if os.path.commonpath([library, build_folder]) != build_folder)


def owner(library):
    """The package that holds the library: dpkg knows each file by the path
    its package installed, which on a merged /usr may lack the /usr."""
    candidates = [library]
    if library.startswith("/usr/"):
        candidates.append(library.removeprefix("/usr"))
    for candidate in candidates:
        found = subprocess.run(["dpkg-query", "--search", candidate],
                               capture_output=True, text=True, check=False)
        if found.returncode == 0:
            # "PACKAGE[:ARCH][, ...]: PATH"
            return found.stdout.split(": ")[0].split(",")[0].strip()
    raise Unowned(library)


def components(link_map, build_folder):
    """A Component for each library the link took members from."""
    found = []
    for library in libraries(link_map, build_folder):
        package = owner(library)
        fields = subprocess.run(
            ["dpkg-query", "--show", "--showformat",
             "${Version}\t${source:Package}\t${source:Version}", package],
            capture_output=True, text=True, check=True).stdout.split("\t")
        found.append(Component(library, package, *fields))
    return found


def notice(found, what, source_release):
    """The notice that ships beside a program: what its link took in, and
    the terms of each library as the Debian package that holds it states
    them (its copyright file), each text once."""
    lines = [f"{what} holds, beside age_calculator's own code (under the MIT licence, in "
             f"LICENSE), code from these libraries, as its link took them in:\n"]
    lines += [f"  {os.path.basename(component.library)}: Debian package "
              f"{component.package.split(':')[0]} {component.version}, source package "
              f"{component.source} {component.source_version}" for component in found]
    lines.append(f"\nWhere a library's licence (the GNU LGPL) lets you relink the program with a "
                 f"changed copy of it, the program's whole source is {source_release}, "
                 f"released beside it, and the release's BUILDINFO names every package it was "
                 f"built with. The terms of each library follow.\n")
    texts = {}
    for component in found:
        package = component.package.split(":")[0]
        text = pathlib.Path(f"/usr/share/doc/{package}/copyright").read_text("utf-8")
        holders = texts.setdefault(text, [])
        if package not in holders:
            holders.append(package)
    for text, holders in texts.items():
        lines.append(f"{'=' * 72}\n{', '.join(holders)}\n{'=' * 72}\n\n{text}")
    return "\n".join(lines)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("map")
    arguments.add_argument("--notice", help="also write the notice to this file")
    arguments.add_argument("--what", default="age_calculator")
    arguments.add_argument("--source-release", default="age_calculator's source release")
    arguments.add_argument("--crlf", action="store_true", help="the notice with CR LF line ends")
    options = arguments.parse_args()
    try:
        with open(options.map, encoding="utf-8", errors="replace") as link_map:
            found = components(link_map.read(), os.path.dirname(os.path.abspath(options.map)))
    except Unowned as unowned:
        print(f"age_calculator: no Debian package holds {unowned}, which the link of "
              f"{options.map.removesuffix('.map')} took in: its terms are unknown",
              file=sys.stderr)
        return 1
    for component in found:
        print(" ".join(component))
    if options.notice:
        pathlib.Path(options.notice).write_text(
            notice(found, options.what, options.source_release), "utf-8",
            newline="\r\n" if options.crlf else "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
