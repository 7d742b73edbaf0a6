#!/usr/bin/env python3
"""Checks each package of a release: unpacks it into a scratch folder,
compares the files it holds with the layout its users expect, reads its
program and checks the hardening that cmake/platforms.json claims for it
(claims are floors: more is noted, less fails, and so does an executable
stack), the dependencies its package declares and the least system it needs
(which the README's Platforms table must name, for a release built on the
system releases are made on), and runs it on the ordinary
example, comparing its whole output. Programs for other machines run under
the qemu-user command the same table names; the Windows program under Wine.
It also checks the RPM's metadata, and that the source release knows its
commit and the source RPM holds it.

Usage: python3 packaging/check_packages.py [DIST_DIR]   (default: build/dist)
"""

import dataclasses
import fnmatch
import json
import os
import pathlib
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

PROJECT = pathlib.Path(__file__).resolve().parent.parent
TESTS = PROJECT / "tests"
WINE_SESSION = TESTS / "wine_session.cmake"
PLATFORMS = json.loads((PROJECT / "cmake" / "platforms.json").read_text("utf-8"))
RELEASE_SYSTEM = PLATFORMS["release system"]
sys.path.insert(0, str(TESTS))
import dialogue
import platforms_test

import buildinfo


def unpack_deb(package, folder):
    subprocess.run(["dpkg-deb", "-x", package, folder], check=True)


def unpack_rpm(package, folder):
    with subprocess.Popen(["rpm2cpio", package],
                          stdout=subprocess.PIPE) as payload:
        subprocess.run(["cpio", "-idm", "--quiet"], stdin=payload.stdout,
                       cwd=folder, check=True)
    if payload.returncode:
        raise subprocess.CalledProcessError(payload.returncode, "rpm2cpio")


def rpm_query(package, query_format):
    return subprocess.run(["rpm", "-qp", "--queryformat", query_format,
                           package], capture_output=True, text=True,
                          check=True).stdout


def rpm_metadata(package):
    """The package owns its licence folder and none of the system's, marks
    its licence as one, names a source RPM that the release holds, and
    claims neither relocation nor an unknown group."""
    listing = rpm_query(package, "[%{FILEMODES:perms} %{FILENAMES}\n]")
    owned = [line.split(" ", 1)[1] for line in listing.splitlines()
             if line.startswith("d")]
    wanted = ["/usr/share/licenses/age-calculator"]
    problems = [] if owned == wanted else [f"owns the folders {owned}, "
                                           f"want {wanted}"]
    licences = subprocess.run(["rpm", "-qpL", package], capture_output=True,
                              text=True, check=True).stdout.split()
    if licences != ["/usr/share/licenses/age-calculator/LICENSE"]:
        problems.append(f"rpm -qpL lists {licences}, not the licence")
    source_rpm = rpm_query(package, "%{SOURCERPM}")
    if not (package.parent / source_rpm).exists():
        problems.append(f"names the source RPM {source_rpm}, which the "
                        "release lacks")
    group, prefixes = rpm_query(package, "%{GROUP}|[%{PREFIXES}]").split("|")
    if group == "unknown" or prefixes:
        problems.append(f"group {group!r}, relocations {prefixes!r}")
    return problems


def nothing_more(package):
    del package
    return []


def unpack_tar(package, folder):
    # The data filter refuses links and paths out of the folder; Debian 12's
    # Python (3.11.2) predates it, and there the archive is our own build's.
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    with tarfile.open(package) as archive:
        archive.extractall(folder, **safe)


def unpack_zip(package, folder):
    with zipfile.ZipFile(package) as archive:
        archive.extractall(folder)


def run_plainly(command, folder, environment=None, timeout=60):
    del folder
    return subprocess.run(command, input=dialogue.ORDINARY_ANSWERS,
                          capture_output=True, env=environment,
                          timeout=timeout, check=False)


def run_under(emulator):
    """Runs a program for another machine under its qemu-user command; it is
    static, so needs no -L."""
    def run(command, folder):
        return run_plainly([*emulator, *command], folder)
    return run


def run_under_wine(command, folder):
    """Runs in a fresh prefix, inside the Wine session the Windows build's
    tests use, so that Wine's services hold no pipe of ours."""
    environment = {**os.environ, "WINEPREFIX": str(folder / "wine"),
                   "XDG_RUNTIME_DIR": str(folder / "wine-runtime"),
                   "WINEDEBUG": "-all"}

    def wine_session(action):
        return subprocess.run(
            ["cmake", "-D", f"ACTION={action}", "-D", "WINE=wine",
             "-D", "WINESERVER=wineserver", "-P", str(WINE_SESSION)],
            env=environment, check=action == "start")

    wine_session("start")
    try:
        return run_plainly(["wine", *command], folder, environment,
                           timeout=120)
    finally:
        wine_session("stop")


def readelf(program, *options):
    return subprocess.run(["readelf", "-W", *options, str(program)],
                          capture_output=True, text=True, check=True).stdout


def elf_properties(program):
    """What an ELF program shows of its hardening: the words of the
    platforms table it has."""
    header = readelf(program, "--file-header")
    segments = readelf(program, "--program-headers")
    dynamic = readelf(program, "--dynamic")
    position_independent = re.search(r"Type:\s+DYN", header) is not None
    if "INTERP" in segments:
        linked = "PIE" if position_independent else "dynamic, not PIE"
    else:
        linked = "static-pie" if position_independent else "static"
    found = {linked}
    if "GNU_RELRO" in segments:
        found.add("RELRO")
    if re.search(r"\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b", dynamic):
        found.add("BIND_NOW")
    if re.search(r"^\s*\[\s*\d+\]\s+\.relr\.dyn\s", readelf(program, "--section-headers"),
                 re.MULTILINE):
        found.add("RELR")
    if "__stack_chk_fail" in readelf(program, "--dyn-syms"):
        found.add("stack protector")
    # Without a GNU_STACK segment, or with one flagged E, Linux maps the
    # stack executable.
    stack = re.search(r"^\s*GNU_STACK\s.*$", segments, re.MULTILINE)
    if not stack or "E" in "".join(stack.group(0).split()[6:-1]):
        found.add(EXECUTABLE_STACK)
    return found, re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)


WINDOWS_OWN_DLLS = re.compile(r"(kernel32|msvcrt|ucrtbase|api-ms-win-.*)\.dll",
                              re.IGNORECASE)


def pe_properties(program):
    """What a Windows program shows of its hardening."""
    import pefile  # only the Windows program needs it (python3-pefile)
    image = pefile.PE(str(program))
    flags = image.OPTIONAL_HEADER.DllCharacteristics
    found = set()
    relocatable = not image.FILE_HEADER.Characteristics & 0x0001
    if relocatable and flags & 0x0040 and flags & 0x0020:
        found.add("ASLR")  # dynamic base, high-entropy addresses
    if flags & 0x0100:
        found.add("DEP")  # NX compatible
    dlls = [entry.dll.decode() for entry in image.DIRECTORY_ENTRY_IMPORT]
    if all(WINDOWS_OWN_DLLS.fullmatch(dll) for dll in dlls):
        found.add("Windows DLLs only")
    return found, dlls


EXECUTABLE_STACK = "executable stack"
LINKING = {"static", "static-pie", "PIE", "dynamic, not PIE"}
# A property that gives all another does: a static-pie program is a static
# one that is also position-independent.
INCLUDES = {"static-pie": "static"}


def hardening(program, claims):
    """(problems, more, libraries): each claimed property the program lacks
    and an executable stack, by name; what it has beyond the claims, since
    they are floors; and the libraries it needs."""
    if program.suffix == ".exe":
        found, libraries = pe_properties(program)
    else:
        found, libraries = elf_properties(program)
    shown = f"(it shows {sorted(found)}, libraries {libraries})"
    given = found | {INCLUDES[name] for name in found if name in INCLUDES}
    problems = [f"lacks {claim}, which cmake/platforms.json claims {shown}"
                for claim in claims if claim not in given]
    if EXECUTABLE_STACK in found:
        problems.append(f"has an {EXECUTABLE_STACK} {shown}")
    # How a program is linked is one choice, not a layer of hardening: it
    # counts as more only where it gives all of the claimed one.
    more = [name if name not in LINKING else
            f"{name} where {INCLUDES[name]} is claimed"
            for name in sorted(found - {EXECUTABLE_STACK} - set(claims))
            if name not in LINKING or INCLUDES.get(name) in claims]
    return problems, more, libraries


def deb_depends(package):
    return subprocess.run(["dpkg-deb", "--field", package, "Depends"],
                          capture_output=True, text=True, check=True).stdout


def deb_declares(package, libraries):
    """Each library the program needs whose package the .deb does not
    depend on (as this Debian system places the library)."""
    depends = deb_depends(package)
    declared = {name.split()[0] for name in depends.replace("|", ",").split(",")
                if name.strip()}
    problems = []
    for library in libraries:
        owners = subprocess.run(["dpkg-query", "--search", f"*/{library}"],
                                capture_output=True, text=True,
                                check=False).stdout
        owner_names = {line.split(":")[0] for line in owners.splitlines()}
        if not owner_names & declared:
            problems.append(f"needs {library} ({', '.join(sorted(owner_names))}"
                            f"), which Depends ({depends.strip()}) lacks")
    return problems


def rpm_declares(package, libraries):
    requires = subprocess.run(["rpm", "-qp", "--requires", package],
                              capture_output=True, text=True,
                              check=True).stdout.split()
    return [f"needs {library}, which its Requires lack" for library in libraries
            if not any(need.startswith(f"{library}(") for need in requires)]


def no_declarations(package, libraries):
    """An archive declares no dependency: its program must need none."""
    del package
    return [f"needs {library}, which an archive cannot bring"
            for library in libraries
            if not WINDOWS_OWN_DLLS.fullmatch(library)]


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def deb_minimum(package, program):
    del program
    return "C library " + re.search(r"libc6 \(>= ([\d.]+)\)",
                                    deb_depends(package)).group(1)


def rpm_minimum(package, program):
    del program
    requires = rpm_query(package, "[%{REQUIRENAME}\n]")
    versions = re.findall(r"\(GLIBC_([\d.]+)\)", requires)
    return "C library " + max(versions, key=version_key)


def linux_minimum(package, program):
    del package
    described = subprocess.run(["file", "--brief", str(program)],
                               capture_output=True, text=True,
                               check=True).stdout
    return "Linux " + re.search(r"for GNU/Linux ([\d.]+)", described).group(1)


def windows_minimum(package, program):
    del package
    import pefile  # only the Windows program needs it (python3-pefile)
    header = pefile.PE(str(program)).OPTIONAL_HEADER
    return (f"Windows {header.MajorSubsystemVersion}."
            f"{header.MinorSubsystemVersion}")


def readme_needs(version):
    """{package file name: the README's Needs for it}; the README writes
    VERSION for the version."""
    rows = platforms_test.table_rows(PROJECT / "README.md")
    return {package.strip("`").replace("VERSION", version): needs
            for _, package, _, needs, *_ in rows}


@dataclasses.dataclass(frozen=True)
class Kind:
    pattern: str
    unpack: object
    files: tuple  # every file it holds; * is the archive's one top folder
    program: str
    claims: tuple  # hardening, as cmake/platforms.json words it
    minimum: object  # (package, program) -> the least system it needs
    declares: object = no_declarations
    run: object = run_plainly
    newline: str = "\n"
    more_problems: object = nothing_more


LINUX_ARCHIVE_FILES = ("*/LICENSE", "*/README.md", "*/bin/age_calculator",
                       "*/share/man/man1/age_calculator.1")
PACKAGE_CLAIMS = {name: tuple(entry["hardening"])
                  for name, entry in PLATFORMS["packages"].items()}
KINDS = (
    Kind("*.deb", unpack_deb,
         ("usr/bin/age_calculator",
          "usr/share/doc/age-calculator/changelog.gz",
          "usr/share/doc/age-calculator/copyright",
          "usr/share/man/man1/age_calculator.1.gz"),
         "usr/bin/age_calculator", PACKAGE_CLAIMS["deb"], deb_minimum,
         deb_declares),
    Kind("*.x86_64.rpm", unpack_rpm,
         ("usr/bin/age_calculator",
          "usr/share/licenses/age-calculator/LICENSE",
          "usr/share/man/man1/age_calculator.1.gz"),
         "usr/bin/age_calculator", PACKAGE_CLAIMS["rpm"], rpm_minimum,
         rpm_declares,
         more_problems=rpm_metadata),
    # One archive for each Linux machine of the table, named as uname -m
    # names the machine, its program run under the table's emulator.
    *(Kind(f"*-Linux-{machine}.tar.gz", unpack_tar, LINUX_ARCHIVE_FILES,
           "*/bin/age_calculator", tuple(platform["hardening"]),
           linux_minimum, run=run_under(platform["emulator"]))
      for machine, platform in PLATFORMS["linux"].items()),
    Kind("*-Windows-x86_64.zip", unpack_zip,
         ("*/LICENSE.txt", "*/README.txt", "*/age_calculator.exe"),
         "*/age_calculator.exe", PACKAGE_CLAIMS["windows"], windows_minimum,
         run=run_under_wine, newline="\r\n"),
)


def problems_of(kind, package, readme_needs_of, built_elsewhere):
    """(problems, notes) of one package, as lists of lines: what is wrong
    with it, and what it has beyond the claims. readme_needs_of is
    readme_needs() for the release; built_elsewhere says on which system the
    release was built if not on the one releases are made on, whose needs
    the README states."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        kind.unpack(package, folder)
        held = sorted(str(path.relative_to(folder)) for path in
                      folder.rglob("*") if not path.is_dir())
        if len(held) != len(kind.files) or not all(
                fnmatch.fnmatch(path, pattern)
                for path, pattern in zip(held, kind.files)):
            return [f"holds {held}, want {list(kind.files)}"], []
        problems = kind.more_problems(package)
        for text in folder.glob("*/*.txt"):
            lines = text.read_bytes().split(b"\n")
            if lines[-1] or any(not line.endswith(b"\r") for line in lines[:-1]):
                problems.append(f"{text.name} has lines not ending in CR LF")
        program = next(folder.glob(kind.program))
        hardening_lacking, more, libraries = hardening(program, kind.claims)
        problems += hardening_lacking + kind.declares(package, libraries)
        notes = [f"has more than cmake/platforms.json claims: {', '.join(more)}"
                 ] if more else []
        minimum = kind.minimum(package, program)
        needs = readme_needs_of.get(package.name, "no row")
        mismatch = (f"needs {minimum}; the README's Platforms table says "
                    f"{needs!r}")
        if minimum not in needs:
            if built_elsewhere:
                notes.append(f"{mismatch}, for a release built on "
                             f"{RELEASE_SYSTEM}; this one was built on "
                             f"{built_elsewhere}")
            else:
                problems.append(mismatch)
        result = kind.run([str(program)], folder)
        expected = dialogue.piped_transcript(dialogue.ORDINARY_AGE,
                                             kind.newline)
        if (result.stdout.decode() != expected or result.returncode
                or result.stderr):
            problems.append(f"status {result.returncode}, stderr "
                            f"{result.stderr!r}\n  expected {expected!r}\n"
                            f"  got      {result.stdout.decode()!r}")
        return problems, notes


def source_problems(dist, record):
    """What is wrong with the source release and the source RPM: the one
    must know the commit that the build record names, the other must hold
    the one and its rpmbuild recipe."""
    commit = record["Commit"]
    source_release = dist / f"age_calculator-{record['Version']}.tar.gz"
    problems = []
    with tarfile.open(source_release) as archive:
        recorded = archive.extractfile(
            f"{source_release.name.removesuffix('.tar.gz')}/packaging/"
            "source-commit").read().decode().strip()
    if recorded != commit:
        problems.append(f"{source_release.name} records the commit "
                        f"{recorded}, BUILDINFO {commit}")
    source_rpm = next(dist.glob("*.src.rpm"))
    with tempfile.TemporaryDirectory() as scratch:
        unpack_rpm(source_rpm, scratch)
        held = sorted(path.name for path in pathlib.Path(scratch).iterdir())
        packed = pathlib.Path(scratch, source_release.name)
        if (held != sorted(["age-calculator.recipe", source_release.name])
                or packed.read_bytes() != source_release.read_bytes()):
            problems.append(f"{source_rpm.name} holds {held}, not the recipe "
                            f"and {source_release.name} as released")
    return [source_release, source_rpm], problems


def main():
    dist = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/dist")
    packages = sorted(path for path in dist.iterdir() if path.name not in
                      ("SHA256SUMS", "SHA256SUMS.asc", "BUILDINFO"))
    record, _ = buildinfo.read(dist / "BUILDINFO")
    readme_needs_of = readme_needs(record["Version"])
    system = record.get("Build-System")
    built_elsewhere = system if system != RELEASE_SYSTEM else None
    if built_elsewhere:
        print(f"check_packages: this release was built on {system}, and "
              f"releases are made on {RELEASE_SYSTEM} (cmake/platforms.json): "
              "what its packages need is noted, not checked against the README")
    failures = 0
    for kind in KINDS:
        matching = [path for path in packages
                    if fnmatch.fnmatch(path.name, kind.pattern)]
        if len(matching) != 1:
            print(f"check_packages: want one {kind.pattern} in {dist}, "
                  f"found {len(matching)}")
            failures += 1
            continue
        packages.remove(matching[0])
        problems, notes = problems_of(kind, matching[0], readme_needs_of,
                                      built_elsewhere)
        print(f"{matching[0].name}: {'WRONG' if problems else 'ok'}")
        for line in problems + [f"note: {note}" for note in notes]:
            print(f"  {line}")
        failures += bool(problems)
    sources, problems = source_problems(dist, record)
    print(f"source release and source RPM: {'WRONG' if problems else 'ok'}")
    for problem in problems:
        print(f"  {problem}")
    failures += bool(problems)
    for unknown in packages:
        if unknown not in sources:
            print(f"check_packages: {unknown.name} is no package it knows")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
