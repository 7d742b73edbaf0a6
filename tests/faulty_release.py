"""Proves that the package check fails a faulty release, for the reason of each
fault: copies seven packages of a release, its bill of materials (and its
BUILDINFO) into FOLDER, makes each faulty, checks them, and fails unless the
check fails each saying why, in the words the check's own code gives those
faults. The faults: the x86_64 archive's program with an executable stack
(its GNU_STACK segment flagged X) and a prompt misspelt, and its notice
without the C library's terms; the amd64 .deb depending on a C library that
no system of the table has (so that the documents' claims of where it
installs are false), and not on the C++ library; the armv6l archive
holding the armv7l archive's program, which asks an ARMv7 with Thumb-2 of
the CPU; the i686 archive holding the i386 .deb's program, linked
dynamically, without RELR; the s390x archive without its notice; the Windows
program stating Windows 5.2 in its PE header and importing a function that
the list the least Windows was confirmed against lacks, and the Windows
notice without the first licence text its terms refer to; the x86_64 Arch
package's .PKGINFO naming another machine and a dependency; and the bill of
materials without the C library under the x86_64 archive, without the
Windows zip, and stating the x86_64 archive's SHA-256 as it was before its
faults.

Usage: python3 tests/faulty_release.py DIST FOLDER   (FOLDER new or empty)
"""

import io
import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import types
import zipfile

from age_calculator_tools import PROJECT, bom, buildinfo, check_packages, components
from age_calculator_tools.checks import arch_linux, archive, claims, deb, elf, pe, run
from age_calculator_tools.checks import bom as bom_check
from age_calculator_tools.checks.hardening import hardening
from age_calculator_tools.platforms import PLATFORMS


# A C library release that no system of docs/platforms.md's table has.
UNKNOWN_C_LIBRARY = "2.99"
# The program, as a package's paths end.
PROGRAM = "/bin/age_calculator"


def rewrite_tar(path, change):
    """Writes the archive again, each regular file's bytes through change,
    which returns None to leave the file out."""
    with tarfile.open(path) as archive:
        members = [(member, archive.extractfile(member).read()
                    if member.isfile() else None) for member in archive]
    with tarfile.open(path, "w:gz") as archive:
        for member, data in members:
            if data is not None:
                data = change(member.name, data)
                if data is None:
                    continue
                member.size = len(data)
            archive.addfile(member, None if data is None else io.BytesIO(data))


def executable_stack(name, data):
    if not name.endswith(PROGRAM):
        return data
    data = bytearray(data)
    (table,) = struct.unpack_from("<Q", data, 0x20)
    entry_size, entries = struct.unpack_from("<HH", data, 0x36)
    for entry in range(table, table + entry_size * entries, entry_size):
        if struct.unpack_from("<I", data, entry)[0] == 0x6474E551:  # GNU_STACK
            data[entry + 4] |= 1
    return bytes(data)


def misspelt_prompt(name, data):
    if not name.endswith(PROGRAM):
        return data
    return data.replace(b"which you was born", b"which you wos born")


def redepend(deb_path, depends):
    """The .deb again, its Depends field DEPENDS."""
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["dpkg-deb", "-R", str(deb_path), scratch], check=True)
        control = pathlib.Path(scratch, "DEBIAN", "control")
        control.write_text(re.sub(r"(?m)^Depends: .*$", f"Depends: {depends}",
                                  control.read_text("utf-8")), "utf-8")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", scratch, str(deb_path)],
                       check=True, capture_output=True)


def c_library(notice):
    """The C library as a notice lists it."""
    return next(library for library in components.listed(notice) if library.library == "libc.a")


def without_c_library_terms(name, data):
    """The notice, the copyright file of the C library's package cut out."""
    if not name.endswith("/NOTICE"):
        return data
    text = data.decode()
    return text.replace(components.terms(c_library(text)), "").encode()


def c_library_of(archive_path):
    with tarfile.open(archive_path) as tar:
        return c_library(next(tar.extractfile(member).read().decode() for member in tar
                              if member.name.endswith("/NOTICE")))


def notice_in_zip(path):
    with zipfile.ZipFile(path) as archive:
        return next(archive.read(name).decode() for name in archive.namelist()
                    if name.endswith("NOTICE.txt"))


def without_licence_text(data, name):
    """A Windows notice (CR LF lines) without the licence text NAME."""
    text = components.common_licence(name).replace("\n", "\r\n")
    return data.decode().replace(text, "").encode()


def faulty_document(path, linux, windows, c_source):
    """The bill of materials without the C library's source under the Linux
    archive and without the Windows zip."""
    document = json.loads(path.read_text("utf-8"))
    document["components"] = [entry for entry in document["components"]
                              if entry["name"] != windows]
    for entry in document["components"]:
        if entry["name"] == linux:
            entry["components"] = [component for component in entry["components"]
                                   if component["name"] != c_source]
    path.write_text(json.dumps(document, indent=1) + "\n", "utf-8")


def program_of(archive_path):
    with tarfile.open(archive_path) as archive:
        return next(archive.extractfile(member).read() for member in archive
                    if member.name.endswith(PROGRAM))


def with_program(program):
    """A change for rewrite_tar: the archive's program replaced by those bytes."""
    return lambda name, data: program if name.endswith(PROGRAM) else data


def program_of_deb(deb_path):
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["dpkg-deb", "-x", str(deb_path), scratch], check=True)
        return pathlib.Path(scratch, "usr" + PROGRAM).read_bytes()


def kernel32_import(zip_path):
    """(a kernel32 function the Windows program imports, the same name with
    its last letter changed, which no list has): which functions a program
    imports depends on the mingw-w64 release that built it."""
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as scratch:
        program = archive.extract(next(name for name in archive.namelist()
                                       if name.endswith(".exe")), scratch)
        imports = pe.examine(program).imports
    dll, function = max(name.split(" ", 1) for name in imports
                        if name.lower().startswith("kernel32.dll "))
    return f"{dll} {function}", f"{dll} {function[:-1]}{'Y' if function[-1] == 'Z' else 'Z'}"


def old_windows(data, renamed):
    """Subsystem version 5.2 in the optional header, and an import under a
    name no list has (renamed: its name, and that one)."""
    old, new = (name.split(" ", 1)[1].encode() for name in renamed)
    data = bytearray(data.replace(old + b"\0", new + b"\0"))
    (header,) = struct.unpack_from("<I", data, 0x3C)
    struct.pack_into("<HH", data, header + 24 + 48, 5, 2)
    return bytes(data)


def rewrite_arch_package(path, change):
    """Packs the Arch package again, as makepkg does (bsdtar, zstd), its
    .PKGINFO's text through change."""
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["bsdtar", "-xf", path, "-C", scratch], check=True)
        info = pathlib.Path(scratch) / ".PKGINFO"
        info.write_text(change(info.read_text("utf-8")), "utf-8")
        members = sorted(str(member.relative_to(scratch))
                         for member in pathlib.Path(scratch).iterdir())
        subprocess.run(["bsdtar", "--zstd", "-cf", path, "-C", scratch, *members], check=True)


def another_machine_and_a_dependency(info):
    return re.sub(r"(?m)^arch = .*$", "arch = i686", info) + "depend = glibc\n"


def expected_problems(dist, libc, licence, renamed):
    """[(package pattern, fault, the start of the problem the check must
    report for it)], each worded by the check's own code for that fault
    alone; None where that code would not see the fault. libc is the C
    library as the x86_64 archive's notice lists it, licence the licence
    text cut from the Windows notice, renamed the Windows program's import
    renamed."""
    armv6 = PLATFORMS["linux"]["armv6l"]["arm"]

    def arm(**attributes):
        found = check_packages.arm_baseline(armv6)(
            types.SimpleNamespace(arm={**armv6, **attributes}))
        return found[0] if found else None

    def windows(versions=(), imports=()):
        found = check_packages.windows_baseline(types.SimpleNamespace(
            header_versions=versions, imports=set(imports)))
        return found[0] if found else None

    def lacking(claim):
        found, _ = hardening(types.SimpleNamespace(found=frozenset(), libraries=()), (claim,))
        return found[0].split(" (it shows")[0] if found else None

    linux = next(dist.glob("*-Linux-x86_64.tar.gz")).name
    windows_zip = next(dist.glob("*-Windows-x86_64.zip")).name
    not_ordinary = run.mismatches(types.SimpleNamespace(stdout=b"", returncode=0, stderr=b""))
    return [("-Linux-x86_64.tar.gz", "an executable stack", f"has an {elf.EXECUTABLE_STACK} "),
            ("-Linux-x86_64.tar.gz", "a prompt misspelt", not_ordinary[0].split("\n")[0]),
            ("_amd64.deb", "a C library no system has",
             check_packages.needs_mismatch(f"C library {UNKNOWN_C_LIBRARY}", "").split(" says")[0]),
            ("_amd64.deb", "no C++ library", deb.undeclared_library("libstdc++.so.6", (), "")
             .split(" (")[0]),
            (claims.HEADING, "a C library no system has, where the documents say it installs",
             claims.unmet(claims.Needs("deb", "amd64", UNKNOWN_C_LIBRARY, ()), "Debian",
                          claims.DISTRIBUTIONS["Debian"][-1]).split(", ")[-1]),
            ("-Linux-x86_64.tar.gz", "a notice without the C library's terms",
             archive.lacks_terms("libc.a", libc.package)),
            (".cdx.json", "a checksum wrong", bom_check.wrong_digest(linux)),
            (".cdx.json", "a file left out", bom_check.not_described(windows_zip)),
            (".cdx.json", "the C library left out",
             bom_check.not_listed(libc.source, libc.source_version, linux)),
            ("-Linux-armv6l.tar.gz", "ARMv7", arm(architecture="v7")),
            ("-Linux-armv6l.tar.gz", "Thumb-2", arm(thumb="Thumb-2")),
            ("-Linux-i686.tar.gz", "a dynamically linked program", lacking("static-pie")),
            ("-Linux-i686.tar.gz", "no RELR", lacking("RELR")),
            ("-Linux-s390x.tar.gz", "a file left out",
             check_packages.wrong_layout([], ()).split("[")[0]),
            ("-Windows-x86_64.zip", "Windows 5.2", windows(versions=(("subsystem", "5.2"),))),
            ("-Windows-x86_64.zip", "an unlisted import",
             windows(imports=(renamed[1],))),
            ("-Windows-x86_64.zip", "a notice without a licence text",
             "NOTICE " + components.lacks_licence_text(licence)),
            ("-x86_64.pkg.tar.zst", "another machine",
             arch_linux.wrong_field("arch", ["i686"], ["x86_64"])),
            ("-x86_64.pkg.tar.zst", "a dependency", arch_linux.static_depends(["glibc"]))]


def reported(log):
    """{package file name: [its problems]} of the check's report."""
    problems, package = {}, None
    for line in log.splitlines():
        if line.endswith(": WRONG"):
            package = line[:-len(": WRONG")]
            problems[package] = []
        elif line.startswith("  ") and package:
            problems[package].append(line[2:])
        else:
            package = None
    return problems


def main():
    dist, folder = (pathlib.Path(argument) for argument in sys.argv[1:3])
    folder.mkdir(exist_ok=True)
    libc = c_library_of(next(dist.glob("*-Linux-x86_64.tar.gz")))
    licence = components.common_licences(notice_in_zip(next(dist.glob("*-Windows-x86_64.zip"))))[0]
    renamed = kernel32_import(next(dist.glob("*-Windows-x86_64.zip")))
    expected = expected_problems(dist, libc, licence, renamed)
    unseen = [fault for _, fault, want in expected if want is None]
    if unseen:
        print(f"faulty_release: the package check's code no longer sees {', '.join(unseen)}")
        return 1
    for name in {buildinfo.NAME} | {next(dist.glob("*" + pattern)).name
                                    for pattern, _, _ in expected if pattern != claims.HEADING}:
        shutil.copy(dist / name, folder / name)
    version = buildinfo.read(dist / buildinfo.NAME)[0]["Version"]
    linux = next(folder.glob("*-Linux-x86_64.tar.gz"))
    faulty_document(folder / bom.name(version), linux.name,
                    next(folder.glob("*-Windows-x86_64.zip")).name, libc.source)
    rewrite_tar(linux, lambda name, data: without_c_library_terms(
        name, misspelt_prompt(name, executable_stack(name, data))))
    redepend(next(folder.glob("*_amd64.deb")), f"libc6 (>= {UNKNOWN_C_LIBRARY})")
    armv7 = program_of(next(dist.glob("*-Linux-armv7l.tar.gz")))
    rewrite_tar(next(folder.glob("*-Linux-armv6l.tar.gz")), with_program(armv7))
    i386 = program_of_deb(next(dist.glob("*_i386.deb")))
    rewrite_tar(next(folder.glob("*-Linux-i686.tar.gz")), with_program(i386))
    rewrite_tar(next(folder.glob("*-Linux-s390x.tar.gz")),
                lambda name, data: None if name.endswith("/NOTICE") else data)
    rewrite_arch_package(next(folder.glob("*-x86_64.pkg.tar.zst")),
                         another_machine_and_a_dependency)
    windows = next(folder.glob("*-Windows-x86_64.zip"))
    with zipfile.ZipFile(windows) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(windows, "w") as archive:
        for info, data in members:
            if info.filename.endswith(".exe"):
                data = old_windows(data, renamed)
            elif info.filename.endswith("NOTICE.txt"):
                data = without_licence_text(data, licence)
            archive.writestr(info, data)

    packages = sorted(path.name for path in folder.iterdir() if path.name != buildinfo.NAME)
    check = subprocess.run(
        [sys.executable, "-m", "age_calculator_tools.check_packages", str(folder), *packages],
        capture_output=True, text=True, check=False, cwd=PROJECT)
    problems = reported(check.stdout)
    missing = [(package, want) for pattern, _, want in expected
               for package in [*packages, claims.HEADING] if package.endswith(pattern)
               if not any(line.startswith(want) or package == claims.HEADING and want in line
                          for line in problems.get(package, []))]
    for package, want in missing:
        print(f"faulty_release: the package check does not fail {package} saying: {want}")
    if missing or check.returncode == 0:
        sys.stdout.write(check.stdout + check.stderr)
        return 1
    print(f"faulty_release: the package check fails each faulty package, saying why "
          f"({len(expected)} faults)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
