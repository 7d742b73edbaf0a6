"""Windows programs: the hardening their PE header shows, the DLLs and
functions they import, and the least Windows their header states."""

import re

from . import Program
from .. import needs
from ..platforms import PLATFORMS

pefile = needs.required("pefile")

# The DLLs that Windows itself brings, as cmake/platforms.json names them.
WINDOWS_OWN_DLLS = re.compile(PLATFORMS["packages"]["windows"]["system DLLs"],
                              re.IGNORECASE)


def examine(program):
    image = pefile.PE(str(program))
    header = image.OPTIONAL_HEADER
    flags = header.DllCharacteristics
    found = set()
    relocatable = not image.FILE_HEADER.Characteristics & 0x0001
    if relocatable and flags & 0x0040 and flags & 0x0020:
        found.add("ASLR")  # dynamic base, high-entropy addresses
    if flags & 0x0100:
        found.add("DEP")  # NX compatible
    dlls = tuple(entry.dll.decode() for entry in image.DIRECTORY_ENTRY_IMPORT)
    own = frozenset(dll for dll in dlls if WINDOWS_OWN_DLLS.fullmatch(dll))
    if own == set(dlls):
        found.add("Windows DLLs only")
    imports = frozenset(f"{entry.dll.decode()} {function.name.decode()}"
                        for entry in image.DIRECTORY_ENTRY_IMPORT
                        for function in entry.imports if function.name)
    subsystem = (f"{header.MajorSubsystemVersion}."
                 f"{header.MinorSubsystemVersion}")
    system = (f"{header.MajorOperatingSystemVersion}."
              f"{header.MinorOperatingSystemVersion}")
    return Program(found=frozenset(found), libraries=dlls,
                   system_libraries=own, minimum=f"Windows {subsystem}",
                   imports=imports,
                   header_versions=(("subsystem", subsystem),
                                    ("operating system", system)))
