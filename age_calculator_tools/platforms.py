"""cmake/platforms.json, the one list of platforms, and the table of
docs/platforms.md, which states it for users; and this machine's system as
that list names it (build_system).

Run as a program, it answers what scripts ask of the list:
  python3 -m age_calculator_tools.platforms system ROLE FIELD
     (of the Debian release that releases are made on, ROLE release, or the
     newer one that users build on too, ROLE second: its name, codename, or
     the release of its g++ (gcc), of LLVM (llvm: clang, clang-format and
     clang-tidy) or of Node (node))
  python3 -m age_calculator_tools.platforms deb-emulator ARCH
     (the qemu-user command for the program of the .deb for Debian's ARCH,
     linked against that architecture's libraries; nothing where the .deb
     holds another machine's static program, which uses no library)
  python3 -m age_calculator_tools.platforms arch-emulator MACHINE
     (the qemu-user command for the program of the Arch package for the
     machine as Arch names it; nothing for this machine's)
  python3 -m age_calculator_tools.platforms package-builds
     (each package the release builds for a Linux machine, a line each: the
     machine, the workflow preset that builds it and the file it makes)
"""

import dataclasses
import json
import pathlib
import platform
import string
import sys

from . import PROJECT

PLATFORMS = json.loads((PROJECT / "cmake" / "platforms.json").read_text("utf-8"))
SYSTEMS = PLATFORMS["systems"]
RELEASE_SYSTEM = SYSTEMS["release"]["name"]
TABLE = PROJECT / "docs" / "platforms.md"


def table_rows(document=TABLE):
    """The cells of each row of the document's one table."""
    text = pathlib.Path(document).read_text("utf-8")
    rows = [line for line in text.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split("|")]
            for row in rows[2:]]


@dataclasses.dataclass(frozen=True)
class MachinePackage:
    """A package the release makes for a Linux machine of the table."""
    kind: str  # its entry in cmake/platforms.json's packages
    preset: str  # the workflow preset that builds it
    machine: str  # the row it is made for
    file: str  # its file name, VERSION standing for the version
    architecture: str  # the machine as its file name names it
    program: str  # the row whose program it holds
    static: bool  # whether that program is statically linked
    hardening: tuple  # what is claimed for that program


def machine_packages(platforms=PLATFORMS):
    """Every package of a kind of cmake/platforms.json's packages that has
    a preset: one for each Linux machine, or for each that has the kind's
    "for" field, named by its "file" from the row's fields ({machine} being
    the row's name). A kind with "hardening" holds a program linked against
    the system's libraries, but for a .deb whose row names a "deb program":
    that machine's static program, as every other kind holds its row's."""
    found = []
    for machine, row in platforms["linux"].items():
        for kind, entry in platforms["packages"].items():
            if "preset" not in entry or ("for" in entry and entry["for"] not in row):
                continue
            fields = {"machine": machine, **row}
            named_by = next(name for _, name, _, _ in string.Formatter().parse(entry["file"]) if name)
            program = row.get("deb program", machine) if kind == "deb" else machine
            static = program != machine or "hardening" not in entry
            hardening = platforms["linux"][program]["hardening"] if static else entry["hardening"]
            found.append(MachinePackage(kind, entry["preset"], machine, entry["file"].format(**fields),
                                        fields[named_by], program, static, tuple(hardening)))
    return found


def build_system(fields=None):
    """This machine's distribution and release, such as "Debian 12", from
    its os-release FIELDS. A Debian release not out yet (testing) names no
    VERSION_ID there, only its codename: then the name cmake/platforms.json
    gives that codename, where it names it."""
    fields = fields or platform.freedesktop_os_release()
    name = fields.get("NAME", "Linux").split()[0]
    if fields.get("VERSION_ID"):
        return f"{name} {fields['VERSION_ID']}"
    codename = fields.get("VERSION_CODENAME", "")
    named = [system["name"] for system in SYSTEMS.values() if system["codename"] == codename]
    return named[0] if named else f"{name} {codename}"


def linux_row(field, value):
    """The row of the Linux machine whose FIELD is VALUE; where none is, it
    exits, naming what it sought."""
    for entry in PLATFORMS["linux"].values():
        if entry.get(field) == value:
            return entry
    sys.exit(f"cmake/platforms.json names no Linux machine whose {field} is {value}")


def deb_emulator(architecture):
    """The emulator command for the program of the .deb for Debian's
    ARCHITECTURE, or none where its row names a deb program: a static one."""
    entry = linux_row("debian", architecture)
    return [] if "deb program" in entry else entry["emulator"]


def main(arguments):
    if (arguments[:1] == ["system"] and len(arguments) == 3
            and arguments[2] in SYSTEMS.get(arguments[1], {})):
        print(SYSTEMS[arguments[1]][arguments[2]])
    elif arguments[:1] == ["deb-emulator"] and len(arguments) == 2:
        print(*deb_emulator(arguments[1]))
    elif arguments[:1] == ["arch-emulator"] and len(arguments) == 2:
        print(*linux_row("arch", arguments[1])["emulator"])
    elif arguments == ["package-builds"]:
        for package in machine_packages():
            print(package.machine, package.preset, package.file)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
