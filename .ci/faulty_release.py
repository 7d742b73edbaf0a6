"""Makes a copy of a release faulty in the ways the package check must
catch, each in one package: the x86_64 archive's program with an executable
stack (its GNU_STACK segment flagged X); the armv6l archive holding the
armv7l archive's program, which asks an ARMv7 of the CPU; and the Windows
program stating Windows 5.2 in its PE header and importing a function that
the list the least Windows was confirmed against lacks.

Usage: python3 .ci/faulty_release.py FOLDER   (a copy of a release)
"""

import io
import pathlib
import struct
import sys
import tarfile
import zipfile


def rewrite_tar(path, change):
    """Writes the archive again, each regular file's bytes through change."""
    with tarfile.open(path) as archive:
        members = [(member, archive.extractfile(member).read()
                    if member.isfile() else None) for member in archive]
    with tarfile.open(path, "w:gz") as archive:
        for member, data in members:
            if data is not None:
                data = change(member.name, data)
                member.size = len(data)
            archive.addfile(member, None if data is None else io.BytesIO(data))


def executable_stack(name, data):
    if not name.endswith("/bin/age_calculator"):
        return data
    data = bytearray(data)
    (table,) = struct.unpack_from("<Q", data, 0x20)
    entry_size, entries = struct.unpack_from("<HH", data, 0x36)
    for entry in range(table, table + entry_size * entries, entry_size):
        if struct.unpack_from("<I", data, entry)[0] == 0x6474E551:  # GNU_STACK
            data[entry + 4] |= 1
    return bytes(data)


def program_of(archive_path):
    with tarfile.open(archive_path) as archive:
        return next(archive.extractfile(member).read() for member in archive
                    if member.name.endswith("/bin/age_calculator"))


def old_windows(data):
    """Subsystem version 5.2 in the optional header, and GetTickCount64
    imported under a name no list has."""
    data = bytearray(data.replace(b"GetTickCount64\0", b"GetTickCount65\0"))
    (header,) = struct.unpack_from("<I", data, 0x3C)
    struct.pack_into("<HH", data, header + 24 + 48, 5, 2)
    return bytes(data)


def main():
    folder = pathlib.Path(sys.argv[1])
    rewrite_tar(next(folder.glob("*-Linux-x86_64.tar.gz")), executable_stack)
    armv7 = program_of(next(folder.glob("*-Linux-armv7l.tar.gz")))
    rewrite_tar(next(folder.glob("*-Linux-armv6l.tar.gz")),
                lambda name, data: armv7 if name.endswith("/bin/age_calculator")
                else data)
    windows = next(folder.glob("*-Windows-x86_64.zip"))
    with zipfile.ZipFile(windows) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(windows, "w") as archive:
        for info, data in members:
            if info.filename.endswith(".exe"):
                data = old_windows(data)
            archive.writestr(info, data)


if __name__ == "__main__":
    main()
