"""Reads a built Windows program back: its version resource against the
project's version and licence, and its imports, as the package check reads
them, for a DLL that Windows does not ship itself (the MinGW C++ runtime,
say): users get one file to run.

Usage: windows_program_test.py PROGRAM.exe VERSION LICENSE

Exits 77 (skipped) without pefile.
"""

import pathlib
import sys

from age_calculator_tools import needs
from program import SKIPPED

pefile = needs.optional("pefile")


def version_strings(program):
    """The StringFileInfo table of the program's version resource."""
    image = pefile.PE(program)
    strings = {}
    for info in getattr(image, "FileInfo", ()):
        for block in info:
            for table in getattr(block, "StringTable", ()):
                strings.update((key.decode(), value.decode())
                               for key, value in table.entries.items())
    fixed = image.VS_FIXEDFILEINFO[0] if hasattr(image, "VS_FIXEDFILEINFO") \
        else None
    return strings, fixed


def fixed_version(most, least):
    """A fixed version's four numbers, from its two 32-bit halves."""
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def main():
    if pefile is None:
        print(f"skipped: {needs.lacking('pefile')}")
        return SKIPPED
    from age_calculator_tools.checks import pe  # it needs pefile
    program, version, licence = sys.argv[1:]
    copyright_line = next(line for line in
                          pathlib.Path(licence).read_text("utf-8").splitlines()
                          if line.startswith("Copyright "))
    strings, fixed = version_strings(program)
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "age_calculator",
        "OriginalFilename": pathlib.Path(program).name,
        "LegalCopyright": copyright_line,
    }
    problems = [f"{key} is {strings.get(key)!r}, want {want!r}"
                for key, want in expected.items() if strings.get(key) != want]
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    if fixed is None:
        problems.append("no fixed version")
    else:
        for name in ("File", "Product"):
            numbers = fixed_version(getattr(fixed, f"{name}VersionMS"),
                                    getattr(fixed, f"{name}VersionLS"))
            if numbers != version + ".0":
                problems.append(f"fixed {name} version is {numbers}, "
                                f"want {version}.0")
    read = pe.examine(program)
    problems += [f"needs {dll}, which Windows does not ship"
                 for dll in read.libraries if dll not in read.system_libraries]
    for problem in problems:
        print(f"{program}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
