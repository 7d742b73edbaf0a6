"""The package check's readers, one module for each kind of artefact (deb,
rpm, arch_linux, archive, sources, web, bom) and each binary format (elf, pe),
each with one entry point, examine(). What is checked of each package is the table in
age_calculator_tools/check_packages.py; these say what a package or a program holds.
"""

import dataclasses


@dataclasses.dataclass(frozen=True)
class Program:
    """What a binary format's examine() reads from a program."""
    found: frozenset  # the words of cmake/platforms.json's claims it shows
    libraries: tuple  # the shared libraries or DLLs it needs
    system_libraries: frozenset  # those of them the system itself brings
    minimum: str  # the least system it runs on, as docs/platforms.md words it
    # The symbol versions it needs of its libraries, such as "GLIBCXX_3.4.30".
    versions_needed: frozenset = frozenset()
    # What it asks of the CPU, for an ARM program: {"architecture", "thumb",
    # "fp": its build attribute, "none" where absent}; empty elsewhere.
    arm: dict = dataclasses.field(default_factory=dict)
    # For a Windows program: each function it imports, as "DLL function",
    # and the Windows version its PE header states as subsystem and as OS.
    imports: frozenset = frozenset()
    header_versions: tuple = ()


@dataclasses.dataclass(frozen=True)
class Contents:
    """What an artefact's examine() finds, having unpacked it."""
    problems: list  # what is wrong with its metadata or files
    minimum: object  # the least system it installs on, or None: its program's
    undeclared: object  # (Program) -> a problem for each library it lacks
    # The Debian source packages, as (name, version), whose code it says its
    # program holds: in its notice, or its Built-Using.
    components: frozenset = frozenset()
