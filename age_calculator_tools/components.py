"""What the linker took into a program: each static library that gave it a
member, as the program's link map names it (GNU ld's and wasm-ld's alike
write ARCHIVE(MEMBER) for each member they took), with the Debian package
that holds it, that package's version, its source package and version, and
that source's licence as an SPDX expression (LICENCES).

Usage: python3 -m age_calculator_tools.components MAP [--list FILE]
         [--notice FILE --what TEXT --source-release NAME [--crlf]]
  (MAP in the build folder, as the link wrote it; the libraries the build
  made are the program's own) prints a line per library: LIBRARY PACKAGE
  VERSION SOURCE SOURCE_VERSION; with --list, writes them as JSON, which
  the package's other steps and the release's bill of materials read; with
  --notice, writes the notice that ships beside the program: the libraries,
  their terms and the licence texts those terms refer to.
  Exits 1, naming the library, where no Debian package holds one, or where
  LICENCES lacks its source package: its terms are unknown, so nothing built
  with it may ship; and, naming the text, where its terms refer to a licence
  text that this system lacks.
"""

import argparse
import fnmatch
import json
import os
import pathlib
import re
import subprocess
import sys
from typing import NamedTuple

# An archive by its whole path, where a word begins, and the member taken.
LIBRARY_MEMBER = re.compile(r"(?<![^\s(])([^\s()]+\.a)\([^()\s]+\)")

# The licence of what each Debian source package's libraries put into a
# program, by the source package's name (Debian 12's and 13's alike; the
# cross compilers' sources build the same code): the main terms, as its
# copyright file states them. The notice carries that file whole. A link
# that takes in a library of another source stops the build until its line
# is added here, read from that package's copyright file.
LICENCES = {
    # The GNU C library, and its builds for the cross compilers.
    "glibc": "LGPL-2.1-or-later",
    "cross-toolchain-base*": "LGPL-2.1-or-later",
    # libgcc, libgcc_eh and libstdc++, native, cross and for mingw-w64.
    "gcc-*": "GPL-3.0-or-later WITH GCC-exception-3.1",
    # The run-time (ZPL) and winpthreads (MIT), as Windows programs take them.
    "mingw-w64": "ZPL-2.1 AND MIT",
    # wasi-libc's own code, musl under it and cloudlibc.
    "wasi-libc": "CC0-1.0 AND MIT AND BSD-2-Clause",
    # libc++ and compiler-rt's builtins for WebAssembly.
    "llvm-toolchain-*": "Apache-2.0 WITH LLVM-exception",
}


# Debian's copyright files give the long licences by reference to the texts
# every Debian system holds; the notices go to systems that lack them, so
# they carry each text referred to.
COMMON_LICENCES = pathlib.Path("/usr/share/common-licenses")
COMMON_LICENCE = re.compile(re.escape(str(COMMON_LICENCES)) + r"/([A-Za-z0-9][A-Za-z0-9.+-]*)")


class Component(NamedTuple):
    library: str
    package: str
    version: str
    source: str
    source_version: str
    licence: str


class Unknown(Exception):
    """A library that no Debian package holds, or whose source package has
    no licence in LICENCES: what is wrong, in words."""


def libraries(link_map, build_folder):
    """The static libraries that the link map shows members taken from,
    each once, by its real path; but for the program's own, which the build
    made (under build_folder, where relative paths start)."""
    build_folder = os.path.realpath(build_folder)
    found = {os.path.realpath(os.path.join(build_folder, library))
             for library in LIBRARY_MEMBER.findall(link_map)}
    return sorted(library for library in found
                  if os.path.commonpath([library, build_folder]) != build_folder)


def owners(found):
    """{library: the package that holds it}, asking dpkg once: it knows each
    file by the path its package installed, which on a merged /usr may lack
    the /usr."""
    if not found:
        return {}
    candidates = {library: [library] for library in found}
    for library in found:
        if library.startswith("/usr/"):
            candidates[library].append(library.removeprefix("/usr"))
    try:
        searched = subprocess.run(["dpkg-query", "--search", *sum(candidates.values(), [])],
                                  capture_output=True, text=True, check=False).stdout
    except FileNotFoundError:
        # No dpkg: on another distribution, no Debian package holds anything.
        searched = ""
    # "PACKAGE[:ARCH][, ...]: PATH"
    held_by = {path: holders.split(",")[0].strip() for holders, _, path in
               (line.partition(": ") for line in searched.splitlines())}
    result = {}
    for library, paths in candidates.items():
        package = next((held_by[path] for path in paths if path in held_by), None)
        if package is None:
            raise Unknown(f"no Debian package holds {library}")
        result[library] = package
    return result


def licence(source):
    for pattern, expression in LICENCES.items():
        if fnmatch.fnmatchcase(source, pattern):
            return expression
    raise Unknown(f"the source package {source} has no licence in "
                  f"age_calculator_tools/components.py's LICENCES")


def components(link_map, build_folder):
    """A Component for each library the link took members from."""
    packages = owners(libraries(link_map, build_folder))
    if not packages:
        return []
    shown = subprocess.run(
        ["dpkg-query", "--show", "--showformat",
         "${binary:Package}\t${Version}\t${source:Package}\t${source:Version}\n",
         *sorted(set(packages.values()))],
        capture_output=True, text=True, check=True).stdout
    fields = {}
    for line in shown.splitlines():
        package, *rest = line.split("\t")
        fields[package] = rest
    found = []
    for library, package in packages.items():
        version, source, source_version = fields[package if package in fields
                                                 else package.split(":")[0]]
        found.append(Component(library, package, version, source, source_version,
                               licence(source)))
    return found


def package_name(component):
    """The package's name without its architecture, as /usr/share/doc has it."""
    return component.package.split(":")[0]


def terms(component):
    """The library's terms, as its package's copyright file states them:
    None where that package is not installed here."""
    path = pathlib.Path(f"/usr/share/doc/{package_name(component)}/copyright")
    return path.read_text("utf-8") if path.exists() else None


def common_licences(text):
    """The names of the common licence texts that text refers to, each once,
    in the order of their first reference."""
    names = []
    for name in COMMON_LICENCE.findall(text):
        # A sentence's full stop after the name.
        name = name.rstrip(".")
        if name not in names:
            names.append(name)
    return names


def common_licence(name):
    """The common licence text NAME as this system holds it: None where it
    does not."""
    path = COMMON_LICENCES / name
    return path.read_text("utf-8") if path.is_file() else None


def lacks_licence_text(name):
    return f"refers to {COMMON_LICENCES / name}, but does not hold that text"


def save(found, path):
    pathlib.Path(path).write_text(
        json.dumps([component._asdict() for component in found], indent=1) + "\n", "utf-8")


def load(path):
    return [Component(**fields) for fields in json.loads(pathlib.Path(path).read_text("utf-8"))]


# A library in a notice's list, as notice() writes it: its file name, its
# package, and its source package and version.
LISTED = re.compile(r"^  (\S+\.a): Debian package (\S+) \S+, source package (\S+) (\S+)$",
                    re.MULTILINE)


class Listed(NamedTuple):
    library: str
    package: str
    source: str
    source_version: str


def listed(text):
    """The libraries a notice names, as Listed."""
    return [Listed(*found) for found in LISTED.findall(text.replace("\r\n", "\n"))]


def notice(found, what, source_release, licence="LICENSE"):
    """The notice that ships beside a program: what its link took in, the
    terms of each library as the Debian package that holds it states them
    (its copyright file), and the licence texts those terms refer to, each
    text once; LICENSE names the file beside it that holds the program's own."""
    lines = [f"{what} holds, beside age_calculator's own code (under the MIT licence, in "
             f"{licence}), code from these libraries, as its link took them in:\n"]
    lines += [f"  {os.path.basename(component.library)}: Debian package "
              f"{package_name(component)} {component.version}, source package "
              f"{component.source} {component.source_version}" for component in found]
    lines.append(f"\nWhere a library's licence (the GNU LGPL) lets you relink the program with a "
                 f"changed copy of it, the program's whole source is {source_release}, "
                 f"released beside it, and the release's BUILDINFO names every package it was "
                 f"built with. The terms of each library follow, then the licence texts they "
                 f"refer to.\n")
    texts = by_text((terms(component), package_name(component)) for component in found)
    lines += [section(", ".join(holders), text) for text, holders in texts.items()]
    # Each licence text once, under every name it was referred to by (GPL
    # and GPL-3 are one text).
    referred = []
    for text, holders in texts.items():
        for name in common_licences(text or ""):
            licence_text = common_licence(name)
            if licence_text is None:
                raise Unknown(f"the copyright file of {', '.join(holders)} refers to "
                              f"{COMMON_LICENCES / name}, which this system lacks")
            referred.append((licence_text, str(COMMON_LICENCES / name)))
    lines += [section(f"{', '.join(names)}, as the terms above refer to it", text)
              for text, names in by_text(referred).items()]
    return "\n".join(lines)


def by_text(pairs):
    """{text: [its names]} of (text, name) pairs, each text and each of its
    names once, in the order first met."""
    grouped = {}
    for text, name in pairs:
        names = grouped.setdefault(text, [])
        if name not in names:
            names.append(name)
    return grouped


def section(heading, text):
    """A text of the notice under its heading, between rules."""
    return f"{'=' * 72}\n{heading}\n{'=' * 72}\n\n{text}"


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("map")
    arguments.add_argument("--list", help="also write the components to this file, as JSON")
    arguments.add_argument("--notice", help="also write the notice to this file")
    arguments.add_argument("--what", default="age_calculator")
    arguments.add_argument("--source-release", default="age_calculator's source release")
    arguments.add_argument("--crlf", action="store_true", help="the notice with CR LF line ends")
    arguments.add_argument("--licence", default="LICENSE",
                           help="the file beside the notice that holds the program's licence")
    options = arguments.parse_args()
    try:
        with open(options.map, encoding="utf-8", errors="replace") as link_map:
            found = components(link_map.read(), os.path.dirname(os.path.abspath(options.map)))
    except Unknown as unknown:
        print(f"age_calculator: {unknown}, and the link of {options.map.removesuffix('.map')} "
              f"took it in: its terms are unknown", file=sys.stderr)
        return 1
    for component in found:
        print(" ".join(component[:5]))
    if options.list:
        save(found, options.list)
    if options.notice:
        try:
            text = notice(found, options.what, options.source_release, options.licence)
        except Unknown as unknown:
            print(f"age_calculator: {unknown}: the notice cannot carry it", file=sys.stderr)
            return 1
        pathlib.Path(options.notice).write_text(text, "utf-8",
                                                newline="\r\n" if options.crlf else "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
