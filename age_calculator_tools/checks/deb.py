"""Debian packages: unpacked with dpkg-deb; each library their program
needs must come from a package their Depends names, and their least system
is the C library version Depends asks for, if it asks for one."""

import re
import subprocess

from . import Contents


def examine(package, folder):
    subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
    depends = subprocess.run(["dpkg-deb", "--field", package, "Depends"],
                             capture_output=True, text=True,
                             check=True).stdout
    declared = {name.split()[0] for name in depends.replace("|", ",").split(",")
                if name.strip()}
    architecture = subprocess.run(["dpkg-deb", "--field", package,
                                   "Architecture"], capture_output=True,
                                  text=True, check=True).stdout.strip()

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
                problems.append(f"needs {library} ({', '.join(sorted(owner_names))}"
                                f"), which Depends ({depends.strip()}) lacks")
        return problems

    # A static program depends on nothing: its least system is its own.
    libc = re.search(r"libc6 \(>= ([\d.]+)\)", depends)
    minimum = f"C library {libc.group(1)}" if libc else None
    return Contents(problems=[], minimum=minimum, undeclared=undeclared)
