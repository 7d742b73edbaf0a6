"""Checks each package of a release: unpacks it into a scratch folder,
compares the files it holds with the layout its users expect, reads its
program and checks the hardening that cmake/platforms.json claims for it
(claims are floors: more is noted, less fails, and so does an executable
stack), what it asks of the CPU or of Windows against the row's claim (an
ARM program's build attributes; the Windows program's PE header and its
imports, against the list the least Windows was confirmed for), the
dependencies its package declares and the least system it needs
(which docs/platforms.md's table must name, for a release built on the
system releases are made on, as it must name only releases of the
distributions that have all a .deb or RPM needs: age_calculator_tools/checks/claims.py,
which also reads the README's install table), an archive's notice of the libraries compiled
in, and runs it on the ordinary example, comparing its whole output. Programs for other machines run under
the qemu-user command the same table names; the Windows program under Wine.
It also checks the RPMs' metadata, that the source release knows its
commit and the source RPM holds it (apt and dnf verify the repositories
where CI installs from them), that the WebAssembly module runs under its runner for Node and is the one
the page holds, and that the bill of materials describes the release's
files as they are and lists what each program says it holds.

The table KINDS below is the whole of what is checked; the modules of
age_calculator_tools.checks read each kind of artefact and each binary format.

Usage: python3 -m age_calculator_tools.check_packages [OPTIONS] [DIST_DIR [PACKAGE...]]
(default: build/dist; given PACKAGEs, file names in DIST_DIR, those alone,
and the bill of materials against them where it is one of them)
"""

import argparse
import dataclasses
import fnmatch
import functools
import pathlib
import re
import subprocess
import sys
import tempfile

from . import PROJECT, bom, buildinfo, repositories, sums
from .checks import arch_linux, archive, claims, deb, elf, pe, rpm, run, sources, web
from .checks import bom as bom_check
from .checks.hardening import HAS_MORE, hardening
from .platforms import PLATFORMS, RELEASE_SYSTEM, TABLE, machine_packages, table_rows


def arm_baseline(claim):
    """The check of an ARM program against its row's "arm" claim: each build
    attribute that asks more of the CPU than the claim, by name."""
    def problems(program):
        found = []
        for name, (tag, order) in elf.ARM_ATTRIBUTES.items():
            value = program.arm.get(name, "none")
            if value not in order or order.index(value) > order.index(claim[name]):
                found.append(f"needs {tag} {value}, beyond the {name} "
                             f"{claim[name]} that cmake/platforms.json claims")
        return found
    return problems


WINDOWS = PLATFORMS["packages"]["windows"]


def windows_baseline(program):
    """The Windows program's header against the least Windows claimed, and
    its imports against the list that claim was confirmed against."""
    claimed = re.search(r"Windows (\d+\.\d+)", WINDOWS["minimum"]).group(1)
    problems = [f"its PE header states {field} version {version}, and "
                f"cmake/platforms.json claims {WINDOWS['minimum']}"
                for field, version in program.header_versions
                if version != claimed]
    listed = {line for line in
              (PROJECT / WINDOWS["imports"]).read_text("utf-8").splitlines()
              if line and not line.startswith("#")}
    problems += [f"imports {function}, which {WINDOWS['imports']} does not "
                 f"list: confirm that {WINDOWS['minimum']} has it, then add it"
                 for function in sorted(program.imports - listed)]
    return problems


def no_baseline(program):
    del program
    return []


def stated_needs(version):
    """{package file name: (the Needs that docs/platforms.md's table states
    for it, the line it is on)}; the table writes VERSION for the version."""
    lines = TABLE.read_text("utf-8").splitlines()
    return {package.strip("`").replace("VERSION", version):
            (needs, next(number for number, line in enumerate(lines, 1) if package in line))
            for _, package, _, needs, *_ in table_rows()}


@dataclasses.dataclass(frozen=True)
class Layout:
    """Where a package's files are, as the install rules put them."""
    files: tuple  # every file it holds, sorted; * is the archive's one top folder
    program: str


def layout(name, root):
    """The install layout NAME of cmake/installed-files.cmake, its paths
    under ROOT in the package ("usr/" in a .deb or RPM, the one top folder
    "*/" in an archive)."""
    listing = subprocess.run(
        ["cmake", "-D", f"LAYOUT={name}", "-P", str(PROJECT / "cmake" / "installed-files.cmake")],
        capture_output=True, text=True, check=True).stdout
    paths = dict(line.split("=", 1) for line in listing.splitlines())
    return Layout(tuple(sorted(root + path for path in paths.values())),
                  root + paths["program"])


@dataclasses.dataclass(frozen=True)
class Kind:
    pattern: str
    artefact: object  # the module of checks that unpacks it
    layout: Layout
    binary: object  # the module of checks that reads its program
    claims: tuple  # hardening, as cmake/platforms.json words it
    run: object = run.plainly
    baseline: object = no_baseline  # (Program) -> what it needs beyond its CPU or system
    newline: str = "\n"
    # For a .deb, RPM or Arch package: its kind and architecture, as the
    # distributions of cmake/platforms.json name them, for the claims of
    # where it installs.
    installs_on: tuple = ()


WINDOWS_CLAIMS = tuple(WINDOWS["hardening"])


def run_dynamic(platform):
    """How a dynamically linked program for a machine of the table runs:
    here, or under its emulator with the machine's libraries as the cross
    compiler has them."""
    if not platform["emulator"]:
        return run.plainly
    return run.under([*platform["emulator"], "-L", f"/usr/{platform['triple']}"])


def cpu_baseline(platform):
    return arm_baseline(platform["arm"]) if "arm" in platform else no_baseline


# The reader of each kind of package for a Linux machine.
READERS = {"archive": archive, "deb": deb, "rpm": rpm, "arch": arch_linux}


@functools.cache
def layout_of(kind, static):
    """A kind's layout: an archive's paths under its one top folder, the
    others' under usr/; a .deb that holds a static program says why."""
    if kind == "archive":
        return layout("archive", "*/")
    return layout("deb-static" if kind == "deb" and static else kind, "usr/")


def machine_kind(package):
    """The check of one of platforms.machine_packages(): its program held
    to the claims for it and run as it runs, a static one under its row's
    emulator; for a kind that a distribution's package manager installs,
    where it installs."""
    row = PLATFORMS["linux"][package.program]
    entry = PLATFORMS["packages"][package.kind]
    return Kind(package.file.replace("VERSION", "*"), READERS[package.kind],
                layout_of(package.kind, package.static), elf, package.hardening,
                run=run.under(row["emulator"]) if package.static else run_dynamic(row),
                baseline=cpu_baseline(row),
                installs_on=(package.kind, package.architecture) if "installs with" in entry else ())


KINDS = (
    # Each package the table names for a Linux machine.
    *(machine_kind(package) for package in machine_packages()),
    Kind(WINDOWS["file"].replace("VERSION", "*"), archive, layout("windows", "*/"), pe,
         WINDOWS_CLAIMS, run=run.under_wine, newline="\r\n", baseline=windows_baseline),
)


def wrong_layout(held, files):
    return f"holds {held}, want {list(files)}"


def needs_mismatch(minimum, needs, line=None):
    at = f", line {line}," if line else ""
    return f"needs {minimum}; docs/platforms.md{at} says {needs!r}"


def problems_of(kind, package, needs_stated, built_elsewhere):
    """(problems, notes, components, needs) of one package: as lists of
    lines, what is wrong with it and what it has beyond the claims; the
    sources it says its program holds; and, for a .deb or RPM, what it needs
    of the system it installs on (claims.Needs). needs_stated is
    stated_needs() for the release; built_elsewhere says on which system the
    release was built if not on the one releases are made on, whose needs
    docs/platforms.md states."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        contents = kind.artefact.examine(package, folder)
        held = sorted(str(path.relative_to(folder)) for path in
                      folder.rglob("*") if not path.is_dir())
        files = kind.layout.files
        if len(held) != len(files) or not all(
                fnmatch.fnmatch(path, pattern) for path, pattern in zip(held, files)):
            return [wrong_layout(held, files)], [], contents.components, None
        path = next(folder.glob(kind.layout.program))
        program = kind.binary.examine(path)
        hardening_lacking, more = hardening(program, kind.claims)
        problems = (contents.problems + hardening_lacking
                    + kind.baseline(program) + contents.undeclared(program))
        notes = [HAS_MORE + ", ".join(more)
                 ] if more else []
        minimum = contents.minimum or program.minimum
        needs, line = needs_stated.get(package.name, ("no row", None))
        mismatch = needs_mismatch(minimum, needs, line)
        if minimum not in needs:
            if built_elsewhere:
                notes.append(f"{mismatch}, for a release built on "
                             f"{RELEASE_SYSTEM}; this one was built on "
                             f"{built_elsewhere}")
            else:
                problems.append(mismatch)
        problems += run.mismatches(kind.run([str(path)], folder), kind.newline)
        installs = claims.needs_of(*kind.installs_on, minimum,
                                   program.versions_needed) if kind.installs_on else None
        return problems, notes, contents.components, installs


def report(what, problems, notes=()):
    print(f"{what}: {'WRONG' if problems else 'ok'}")
    for line in [*problems, *(f"note: {note}" for note in notes)]:
        print(f"  {line}")
    return bool(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--require-schema", action="store_true",
                        help="fail a bill of materials that cannot be validated "
                        "against CycloneDX's schema here, where it is otherwise noted")
    parser.add_argument("--rebuild-source-rpm", action="store_true",
                        help="rebuild the source RPM and compare its binary RPM "
                        "with the release's")
    parser.add_argument("dist", nargs="?", type=pathlib.Path, default="build/dist")
    parser.add_argument("named", nargs="*", metavar="PACKAGE")
    arguments = parser.parse_args()
    dist, named = arguments.dist, arguments.named
    packages = sorted(dist / name for name in named) if named else sorted(
        path for path in dist.iterdir() if path.name not in
        (sums.NAME, sums.SIGNATURE, buildinfo.NAME))
    record, _ = buildinfo.read(dist / buildinfo.NAME)
    needs_stated = stated_needs(record["Version"])
    system = record.get("Build-System")
    built_elsewhere = system if system != RELEASE_SYSTEM else None
    if built_elsewhere:
        print(f"check_packages: this release was built on {system}, and "
              f"releases are made on {RELEASE_SYSTEM} (cmake/platforms.json): "
              "what its packages need is noted, not checked against docs/platforms.md")
    failures = 0
    stated = {}
    installs = {}
    for kind in KINDS:
        matching = [path for path in packages
                    if fnmatch.fnmatch(path.name, kind.pattern)]
        if named and not matching:
            continue
        if len(matching) != 1:
            print(f"check_packages: want one {kind.pattern} in {dist}, "
                  f"found {len(matching)}")
            failures += 1
            continue
        packages.remove(matching[0])
        problems, notes, stated[matching[0].name], needs = problems_of(
            kind, matching[0], needs_stated, built_elsewhere)
        failures += report(matching[0].name, problems, notes)
        if needs:
            installs[matching[0].name] = needs
    # Where the documents say the packages install: checked against a
    # release made where releases are made, whose needs they state.
    problems = claims.problems(installs, needs_stated)
    if built_elsewhere:
        report(claims.HEADING, [], problems)
    else:
        failures += report(claims.HEADING, problems)
    document_name = bom.name(record["Version"])
    if named:
        if dist / document_name in packages:
            packages.remove(dist / document_name)
            _, problems, notes = bom_check.examine(dist, record["Version"], stated,
                                                   set(named) - {document_name},
                                                   arguments.require_schema)
            failures += report(document_name, problems, notes)
        for unknown in packages:
            print(f"check_packages: {unknown.name} is no package it knows")
        return 1 if failures or packages else 0
    released_sources, problems = sources.examine(dist, record,
                                                 arguments.rebuild_source_rpm)
    failures += report("source release and source RPM", problems)
    # The repositories: apt and dnf themselves verify their indexes and
    # signatures where CI installs from them.
    made_of = [dist / "apt", dist / "rpm", dist / repositories.PUBLIC_KEY]
    web_files, problems, web_stated = web.examine(dist, record["Version"])
    failures += report("WebAssembly module and page", problems)
    document, problems, notes = bom_check.examine(dist, record["Version"],
                                                  {**stated, **web_stated},
                                                  require_schema=arguments.require_schema)
    failures += report(document_name, problems, notes)
    for unknown in packages:
        if unknown not in released_sources + made_of + web_files + [document]:
            print(f"check_packages: {unknown.name} is no package it knows")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
