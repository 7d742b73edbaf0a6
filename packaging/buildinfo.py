#!/usr/bin/env python3
"""The release's build record, BUILDINFO: what was built, from which commit,
at which SOURCE_DATE_EPOCH, and with the exact Debian version of every
installed package whose files go into the packages or build them. The
format is deb822, as Debian's .buildinfo files are:

  Format: 1.0
  Source: age_calculator
  Version: 1.0.0
  Commit: <the git commit>
  Source-Date-Epoch: <seconds since 1970>
  Build-Architecture: amd64
  Installed-Build-Depends:
   binutils (= 2.40-2),
   ...

Usage: buildinfo.py write BUILDINFO VERSION COMMIT EPOCH
"""

import subprocess
import sys

# Which installed packages build the release or go into it: the compilers
# and cross compilers with their C and C++ libraries, binutils, mingw-w64,
# CMake, the package tools, the archivers and compressors, and the Python
# (with its zlib) that writes the archives.
PACKAGE_PATTERNS = (
    "gcc-[0-9]*", "g++-[0-9]*", "cpp-[0-9]*", "libgcc-*-dev*", "libstdc++-*-dev*",
    "libc6", "libc6-dev*", "linux-libc-dev*", "libgcc-s1", "libstdc++6",
    "binutils*", "*mingw-w64*", "cmake", "cmake-data", "dpkg", "dpkg-dev",
    "rpm", "rpm-common", "librpm*", "debugedit", "file", "libmagic1", "tar",
    "gzip", "xz-utils", "zstd", "cpio", "libarchive13", "zlib1g",
    "python3.[0-9]*", "libpython3.[0-9]*-stdlib",
)


def installed_packages():
    """{name: version} of every installed package PACKAGE_PATTERNS match."""
    listing = subprocess.run(
        ["dpkg-query", "--show", "--showformat",
         "${db:Status-Abbrev} ${Package} ${Version}\n", *PACKAGE_PATTERNS],
        capture_output=True, text=True, check=False).stdout
    packages = {}
    for line in listing.splitlines():
        status, name, version = (line.split() + ["", ""])[:3]
        if status == "ii":
            packages[name] = version
    return packages


def architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True, check=True).stdout.strip()


def write(path, version, commit, epoch):
    packages = installed_packages()
    lines = ["Format: 1.0", "Source: age_calculator", f"Version: {version}",
             f"Commit: {commit}", f"Source-Date-Epoch: {epoch}",
             f"Build-Architecture: {architecture()}", "Installed-Build-Depends:"]
    names = sorted(packages)
    lines += [f" {name} (= {packages[name]})"
              + ("," if name != names[-1] else "") for name in names]
    with open(path, "w", encoding="utf-8") as record:
        record.write("\n".join(lines) + "\n")


def read(path):
    """(fields, {package: version}) of a BUILDINFO file."""
    fields = {}
    packages = {}
    key = None
    with open(path, encoding="utf-8") as record:
        for line in record:
            if line.startswith(" ") and key == "Installed-Build-Depends":
                name, _, version = line.strip().rstrip(",").partition(" (= ")
                packages[name] = version.rstrip(")")
            elif ":" in line:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
    return fields, packages


def main():
    if len(sys.argv) != 6 or sys.argv[1] != "write":
        sys.exit(__doc__)
    write(*sys.argv[2:])


if __name__ == "__main__":
    main()
