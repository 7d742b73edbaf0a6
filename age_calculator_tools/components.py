"""What the linker took into a program: each static library that gave it a
member, as the program's link map names it (GNU ld's and wasm-ld's alike
write ARCHIVE(MEMBER) for each member they took), with the Debian package
that holds it, that package's version, and its source package and version.

Usage: python3 -m age_calculator_tools.components MAP
  (MAP in the build folder, as the link wrote it; the libraries the build
  made are the program's own) prints a line per library: LIBRARY PACKAGE VERSION SOURCE SOURCE_VERSION.
  Exits 1, naming the library, where no Debian package holds one: its terms
  are unknown, so nothing built with it may ship.
"""

import os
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


def main():
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as link_map:
            found = components(link_map.read(), os.path.dirname(os.path.abspath(sys.argv[1])))
    except Unowned as unowned:
        print(f"age_calculator: no Debian package holds {unowned}, which the link of "
              f"{sys.argv[1].removesuffix('.map')} took in: its terms are unknown",
              file=sys.stderr)
        return 1
    for component in found:
        print(" ".join(component))
    return 0


if __name__ == "__main__":
    sys.exit(main())
