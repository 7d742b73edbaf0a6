"""What the linker took in, as age_calculator_tools.components reads a link
map: each static library that gave a member, once, with the Debian package
that holds it and its source's licence, but for the program's own; and a
library no package holds (on a system without dpkg, any), or a source of no
known licence, fails, naming it.
The notice written from that list carries each licence text its terms refer
to, once, and stops where this system lacks one.

Usage: components_test.py CXX   (a native GNU compiler, whose libstdc++.a a
Debian package holds)
"""

import os
import pathlib
import subprocess
import sys
import tempfile

from age_calculator_tools import components as tool


def components(link_map, scratch, env=None):
    """The tool's reading of a map in a build folder of its own, and the
    list it writes."""
    path = pathlib.Path(scratch, "build", "program.map")
    path.parent.mkdir(exist_ok=True)
    path.write_text(link_map, "utf-8")
    listed = path.with_suffix(".json")
    return subprocess.run([sys.executable, "-m", "age_calculator_tools.components", str(path),
                           "--list", str(listed)],
                          capture_output=True, text=True, check=False, env=env), listed


def notice_failures(found, scratch):
    """libstdc++'s copyright file refers to the GPL among others: its notice
    holds each text referred to exactly once; on a system without the texts,
    writing it stops, naming the package."""
    failures = []
    text = tool.notice(found, "age_calculator", "age_calculator.tar.gz")
    names = tool.common_licences(text)
    if "GPL-3" not in names:
        failures.append(f"libstdc++'s notice refers to {names}, not to GPL-3")
    failures += [f"the notice holds the text of {name} {text.count(tool.common_licence(name))} "
                 "times" for name in names if text.count(tool.common_licence(name)) != 1]
    real = tool.COMMON_LICENCES
    tool.COMMON_LICENCES = pathlib.Path(scratch, "no-common-licenses")
    try:
        failures.append(f"a notice written without the licence texts: {len(tool.notice(found, '', ''))} "
                        "characters")
    except tool.Unknown as unknown:
        if "libstdc++" not in str(unknown):
            failures.append(f"a notice written without the licence texts: {unknown}")
    finally:
        tool.COMMON_LICENCES = real
    return failures


def main():
    compiler = sys.argv[1]
    library = subprocess.run([compiler, "-print-file-name=libstdc++.a"], capture_output=True,
                             text=True, check=True).stdout.strip()
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        unowned = pathlib.Path(scratch, "libunowned.a")
        unowned.write_bytes(b"!<arch>\n")
        # The program's own library, which the build made: not a component.
        pathlib.Path(scratch, "build", "libown.a").parent.mkdir()
        pathlib.Path(scratch, "build", "libown.a").write_bytes(b"!<arch>\n")
        # GNU ld's map names a member where it was taken and again where it
        # is placed, by a path that may go up and down.
        taken, listed = components(f"Archive member included to satisfy reference by file (symbol)\n\n"
                           f"{library}(ios_init.o)\n  main.o (std::ios_base::Init::Init())\n"
                           f" .text  0x1000  0x40 {library}(ios_init.o)\n"
                           f"libown.a(own.o)\n  main.o (own)\n", scratch)
        lines = taken.stdout.splitlines()
        if taken.returncode != 0 or len(lines) != 1 \
                or lines[0].split()[0] != os.path.realpath(library) \
                or not lines[0].split()[1].startswith("libstdc++"):
            failures.append(f"libstdc++.a taken in: {taken}")
        elif [component.licence for component in tool.load(listed)] != [
                "GPL-3.0-or-later WITH GCC-exception-3.1"]:
            failures.append(f"libstdc++.a's licence: {listed.read_text('utf-8')}")
        else:
            failures += notice_failures(tool.load(listed), scratch)
        refused, _ = components(f"{unowned}(member.o)\n", scratch)
        if refused.returncode != 1 or str(unowned) not in refused.stderr:
            failures.append(f"a library no package holds: {refused}")
        # On a system without dpkg (Arch Linux, say), no Debian package holds
        # even the C++ library: refused the same way.
        without_dpkg = {**os.environ, "PATH": scratch}
        refused, _ = components(f"{library}(ios_init.o)\n", scratch, without_dpkg)
        if refused.returncode != 1 or "no Debian package holds" not in refused.stderr \
                or "Traceback" in refused.stderr:
            failures.append(f"a system without dpkg: {refused}")
        try:
            failures.append(f"a source of no known licence: {tool.licence('gccgo-fork')}")
        except tool.Unknown as unknown:
            if "gccgo-fork" not in str(unknown):
                failures.append(f"a source of no known licence: {unknown}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
