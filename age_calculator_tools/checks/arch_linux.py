"""Arch Linux packages: unpacked with bsdtar, which pacman's own library
reads them with; their metadata (.PKGINFO: the name, the version, the
machine as Arch names it, the licence, and no dependency, since their
program is static, so it may need no library); and their notice, as an
archive's. makepkg's records (.PKGINFO, .BUILDINFO, .MTREE) are read and
set aside, so that what remains is the layout installed. Their least system
is their program's."""

import pathlib
import subprocess

from . import Contents
from .. import PACKAGE_NAME, components
from .archive import notice_problems, undeclared

RECORDS = (".PKGINFO", ".BUILDINFO", ".MTREE")


def package_info(folder):
    """.PKGINFO's fields, each a list of its values in their order."""
    fields = {}
    record = folder / ".PKGINFO"
    for line in record.read_text("utf-8").splitlines() if record.exists() else []:
        if line and not line.startswith("#"):
            key, value = line.split(" = ", 1)
            fields.setdefault(key, []).append(value)
    return fields


def wrong_field(key, found, wanted):
    return f".PKGINFO gives {key} {found}, want {wanted}"


def static_depends(depends):
    return f".PKGINFO depends on {depends}, and its program is static"


def metadata_problems(fields, version, machine):
    wanted = {"pkgname": [PACKAGE_NAME], "pkgver": [f"{version}-1"], "arch": [machine],
              "license": ["MIT"]}
    problems = [wrong_field(key, fields.get(key), value)
                for key, value in wanted.items() if fields.get(key) != value]
    if "depend" in fields:
        problems.append(static_depends(fields["depend"]))
    return problems


def examine(package, folder):
    folder = pathlib.Path(folder)
    subprocess.run(["bsdtar", "-xf", package, "-C", folder], check=True)
    fields = package_info(folder)
    # age-calculator-VERSION-1-MACHINE.pkg.tar.zst
    name_version, machine = package.name.removesuffix(".pkg.tar.zst").rsplit("-", 1)
    version = name_version.removeprefix(f"{PACKAGE_NAME}-").removesuffix("-1")
    problems = metadata_problems(fields, version, machine)
    for record in RECORDS:
        (folder / record).unlink(missing_ok=True)
    notice = next(folder.glob(f"usr/share/licenses/{PACKAGE_NAME}/NOTICE"), None)
    stated = set()
    if notice:
        text = notice.read_text("utf-8")
        found = components.listed(text)
        problems += notice_problems(text, found, linux=True)
        stated = {(library.source, library.source_version) for library in found}
    return Contents(problems=problems, minimum=None, undeclared=undeclared,
                    components=frozenset(stated))
