"""RPM packages: unpacked with rpm2cpio and cpio; their metadata (the
folders they own, the licence, the source RPM they name, group and
relocations), the libraries their Requires name, and their least system,
the newest C library symbol version they require."""

import re
import subprocess

from . import Contents
from .. import PACKAGE_NAME


def unpack(package, folder):
    """Unpacks a binary or source RPM's payload into the folder. The payload
    is read whole first: cpio stops at the archive's trailer, and rpm2cpio,
    still writing the padding after it into a pipe, would die of SIGPIPE."""
    payload = subprocess.run(["rpm2cpio", package], capture_output=True,
                             check=True).stdout
    subprocess.run(["cpio", "-idm", "--quiet"], input=payload, cwd=folder,
                   check=True)


def query(package, query_format):
    return subprocess.run(["rpm", "-qp", "--queryformat", query_format,
                           package], capture_output=True, text=True,
                          check=True).stdout


def metadata_problems(package):
    """The package owns its licence folder and none of the system's, marks
    its licence as one, names a source RPM that the release holds, and
    claims neither relocation nor an unknown group."""
    listing = query(package, "[%{FILEMODES:perms} %{FILENAMES}\n]")
    owned = [line.split(" ", 1)[1] for line in listing.splitlines()
             if line.startswith("d")]
    wanted = [f"/usr/share/licenses/{PACKAGE_NAME}"]
    problems = [] if owned == wanted else [f"owns the folders {owned}, "
                                           f"want {wanted}"]
    licences = subprocess.run(["rpm", "-qpL", package], capture_output=True,
                              text=True, check=True).stdout.split()
    if licences != [f"{wanted[0]}/LICENSE"]:
        problems.append(f"rpm -qpL lists {licences}, not the licence")
    source_rpm = query(package, "%{SOURCERPM}")
    if not (package.parent / source_rpm).exists():
        problems.append(f"names the source RPM {source_rpm}, which the "
                        "release lacks")
    group, prefixes = query(package, "%{GROUP}|[%{PREFIXES}]").split("|")
    if group == "unknown" or prefixes:
        problems.append(f"group {group!r}, relocations {prefixes!r}")
    return problems


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def examine(package, folder):
    unpack(package, folder)
    requires = subprocess.run(["rpm", "-qp", "--requires", package],
                              capture_output=True, text=True,
                              check=True).stdout.split()

    def undeclared(program):
        return [f"needs {library}, which its Requires lack"
                for library in program.libraries
                if not any(need.startswith(f"{library}(") for need in requires)]

    versions = re.findall(r"\(GLIBC_([\d.]+)\)",
                          query(package, "[%{REQUIRENAME}\n]"))
    return Contents(problems=metadata_problems(package),
                    minimum="C library " + max(versions, key=version_key),
                    undeclared=undeclared)
