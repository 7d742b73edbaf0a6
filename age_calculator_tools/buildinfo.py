"""The release's build record, BUILDINFO: what was built, from which commit,
at which SOURCE_DATE_EPOCH, on which system, and with the exact Debian
version of every package the release command used. The format is deb822, as
Debian's .buildinfo files are:

  Format: 1.0
  Source: age_calculator
  Version: <the version of packaging/changelog's top entry>
  Commit: <the git commit>
  Source-Date-Epoch: <seconds since 1970>
  Build-Architecture: amd64
  Build-System: Debian 12
  Installed-Build-Depends:
   binutils (= 2.40-2),
   ...

The packages are those that bring the tools the release command runs (it
names them) and everything they depend on, as installed: so another
compiler, another version of one, or a library of another architecture
installed beside them leaves the record as it was.

Usage:
  python3 -m age_calculator_tools.buildinfo write BUILDINFO VERSION COMMIT EPOCH PACKAGE...
  python3 -m age_calculator_tools.buildinfo field BUILDINFO NAME
     (prints the value of a BUILDINFO's field NAME)
  python3 -m age_calculator_tools.buildinfo system
     (prints this machine's Build-System)
"""

import subprocess
import sys

from . import needs
from .platforms import build_system

deb822 = needs.required("debian.deb822")

NAME = "BUILDINFO"  # its file name in the release

FIELDS = ("${db:Status-Abbrev}\t${Package}\t${Architecture}\t${Version}\t"
          "${Pre-Depends}, ${Depends}\t${Provides}\n")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True,
                          check=True).stdout


def names(field):
    """The package names of a Depends or Provides field, as a list of
    alternatives for each comma-separated entry, with no versions or
    architecture qualifiers."""
    entries = []
    for entry in field.split(","):
        alternatives = [choice.split()[0].split(":")[0]
                        for choice in entry.split("|") if choice.strip()]
        if alternatives:
            entries.append(alternatives)
    return entries


def parse_listing(listing, native):
    """{name: (version, dependencies)} of each installed package of this
    machine's architecture or of none, and {virtual name: [providers]}."""
    packages = {}
    providers = {}
    for line in listing.splitlines():
        status, name, architecture, version, depends, provides = (
            line.split("\t") + [""] * 6)[:6]
        if status.strip() != "ii" or architecture not in (native, "all"):
            continue
        packages[name] = (version, names(depends))
        for (virtual, *_) in names(provides):
            providers.setdefault(virtual, []).append(name)
    return packages, providers


def closure(roots, packages, providers):
    """{name: version} of the roots and all they depend on, taking for each
    dependency its first installed alternative, as apt would have."""
    used = {}
    waiting = [[root] for root in roots]
    while waiting:
        alternatives = waiting.pop()
        for choice in alternatives:
            chosen = choice if choice in packages else min(
                providers.get(choice, []), default=None)
            if chosen:
                break
        else:
            continue  # nothing installed satisfies it: not used
        if chosen not in used:
            version, dependencies = packages[chosen]
            used[chosen] = version
            waiting += dependencies
    return used


def architecture():
    return run("dpkg", "--print-architecture").strip()


def used_packages(roots):
    listing = run("dpkg-query", "--show", "--showformat", FIELDS)
    return closure(roots, *parse_listing(listing, architecture()))


def write(path, version, commit, epoch, *roots):
    packages = used_packages(roots)
    record = deb822.Deb822()
    record.update({
        "Format": "1.0", "Source": "age_calculator", "Version": version,
        "Commit": commit, "Source-Date-Epoch": str(epoch),
        "Build-Architecture": architecture(), "Build-System": build_system(),
        # One package to a line, as Debian's .buildinfo files have them.
        "Installed-Build-Depends": ",".join(
            f"\n {name} (= {packages[name]})" for name in sorted(packages))})
    with open(path, "wb") as file:
        record.dump(file)


def read(path):
    """(fields, {package: version}) of a BUILDINFO file."""
    with open(path, encoding="utf-8") as file:
        record = deb822.Deb822(file)
    fields = {key: value.strip() for key, value in record.items()}
    packages = {alternatives[0]["name"]: alternatives[0]["version"][1]
                for alternatives in deb822.PkgRelation.parse_relations(
                    record.get("Installed-Build-Depends", ""))
                if alternatives[0]["name"]}
    return fields, packages


def main():
    command = sys.argv[1:2]
    if command == ["write"] and len(sys.argv) > 6:
        write(*sys.argv[2:])
    elif command == ["field"] and len(sys.argv) == 4:
        fields, _ = read(sys.argv[2])
        if sys.argv[3] not in fields:
            sys.exit(f"buildinfo: {sys.argv[2]} has no field {sys.argv[3]}")
        print(fields[sys.argv[3]])
    elif command == ["system"] and len(sys.argv) == 2:
        print(build_system())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
