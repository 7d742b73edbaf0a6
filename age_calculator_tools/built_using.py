"""Adds Built-Using to a .deb whose program is linked statically: the
source packages, at their exact versions, whose code the program's link
took in (Debian Policy 7.8), as its link map names them
(age_calculator_tools.components). Run by CPack after it makes such a .deb
(packaging/built-using.cmake), which it repacks with dpkg-deb: its files,
their owners (root) and times (SOURCE_DATE_EPOCH) as they were.

Usage: python3 -m age_calculator_tools.built_using MAP DEB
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
    """The control file with the field added, the fields in name order as
    CPack writes them."""
    paragraphs, field = [], None
    for line in control.splitlines(keepends=True):
        if line[:1] in (" ", "\t") and field is not None:
            paragraphs[-1] += line
        else:
            field = line.split(":")[0]
            paragraphs.append(line)
    paragraphs.append(f"{name}: {value}\n")
    return "".join(sorted(paragraphs, key=lambda paragraph: paragraph.split(":")[0]))


def main():
    link_map, deb = sys.argv[1:]
    found = components.components(pathlib.Path(link_map).read_text("utf-8", "replace"),
                                  os.path.dirname(os.path.abspath(link_map)))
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
