"""What a .deb whose program is linked statically states of the code its
link took in (age_calculator_tools.components, whose list the build wrote):
in its machine-readable copyright file, a paragraph for the program and one
per licence of those libraries, with their terms, which the build writes
after the link; and Built-Using, the source packages at their exact
versions (Debian Policy 7.8), which CPack cannot write: run by CPack after
it makes such a .deb (packaging/static-deb.cmake), which it repacks with
dpkg-deb, its files, their owners (root) and times (SOURCE_DATE_EPOCH) as
they were.

Usage: python3 -m age_calculator_tools.static_deb copyright COMPONENTS BASE PROGRAM
         SOURCE_RELEASE OUT
       python3 -m age_calculator_tools.static_deb built-using COMPONENTS DEB
  (BASE the copyright file of the project's own code, PROGRAM the program's
  path in the package, OUT the copyright file the package installs)
"""

import os
import pathlib
import subprocess
import sys
import tempfile

from . import components


def built_using(found):
    """The field's value: each source package once, by name."""
    sources = sorted({(component.source, component.source_version) for component in found})
    return ", ".join(f"{source} (= {version})" for source, version in sources)


def with_field(control, name, value):
    """The control file with the field set, the fields in name order as
    CPack writes them."""
    paragraphs, field = [], None
    for line in control.splitlines(keepends=True):
        if line[:1] in (" ", "\t") and field is not None:
            paragraphs[-1] += line
        else:
            field = line.split(":")[0]
            if field != name:
                paragraphs.append(line)
    paragraphs.append(f"{name}: {value}\n")
    return "".join(sorted(paragraphs, key=lambda paragraph: paragraph.split(":")[0]))


def folded(text):
    """Text as a field's continuation lines: each indented, an empty one as
    " ." (Debian's control file syntax)."""
    return "".join(f" {line}\n" if line.strip() else " .\n" for line in text.splitlines())


def with_components(copyright, program, found, source_release):
    """The copyright file with a paragraph for the program, under every
    licence it holds code under, and one License paragraph per licence of
    the libraries, naming them and carrying their packages' terms."""
    header, *paragraphs = copyright.rstrip("\n").split("\n\n")
    ours = next(paragraph for paragraph in paragraphs if paragraph.startswith("Files: *\n"))
    holder = next(line for line in ours.splitlines() if line.startswith("Copyright: "))
    our_licence = next(line for line in ours.splitlines()
                       if line.startswith("License: ")).removeprefix("License: ")
    by_licence = {}
    for component in found:
        by_licence.setdefault(component.licence, []).append(component)
    program_paragraph = (
        f"Files: {program}\n{holder}\n and the holders the libraries' terms below name\n"
        f"License: {' and '.join([our_licence, *by_licence])}\n"
        f"Comment: The program is linked statically: beside age_calculator's own code it\n"
        f" holds code from the libraries each License paragraph below names, as its\n"
        f" link took them in. Where a library's licence (the GNU LGPL) lets you relink\n"
        f" the program with a changed copy of it, the program's whole source is\n"
        f" {source_release}, released beside this package, and the release's BUILDINFO\n"
        f" names every package it was built with.")
    licence_paragraphs = []
    for licence, holders in by_licence.items():
        # As a notice lists them (components.listed reads both), one space
        # further in than the field's syntax asks.
        named = "".join(f"  {os.path.basename(component.library)}: Debian package "
                        f"{components.package_name(component)} {component.version}, "
                        f"source package {component.source} {component.source_version}\n"
                        for component in holders)
        texts = dict.fromkeys(components.terms(component) for component in holders)
        licence_paragraphs.append(f"License: {licence}\n"
                                  + folded("\n".join(texts)).rstrip("\n")
                                  + f"\nComment: The terms above are those of\n{named.rstrip()}")
    return "\n\n".join([header, ours, program_paragraph,
                        *(paragraph for paragraph in paragraphs if paragraph != ours),
                        *licence_paragraphs]) + "\n"


def main():
    mode, listed, *rest = sys.argv[1:]
    if (mode, len(rest)) not in (("copyright", 4), ("built-using", 1)):
        sys.exit(__doc__)
    found = components.load(listed)
    if mode == "copyright":
        base, program, source_release, out = rest
        pathlib.Path(out).write_text(with_components(pathlib.Path(base).read_text("utf-8"),
                                                     program, found, source_release), "utf-8")
        return 0
    (deb,) = rest
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch, "tree")
        subprocess.run(["dpkg-deb", "--raw-extract", deb, tree], check=True)
        control = tree / "DEBIAN" / "control"
        control.write_text(with_field(control.read_text("utf-8"), "Built-Using",
                                      built_using(found)), "utf-8")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", tree, deb],
                       check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
