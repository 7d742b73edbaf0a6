"""The release's version and time are written in the changelog's top entry
only: everything else derives them, so that a release is that one edit.
Fails naming each file and line that writes one of them as a literal. The
documents' prose is not read: its examples and the versions of other
programs it names may equal a real release's by chance, and their examples
run as tests of their own.

Usage: release_literals_test.py SOURCE_DIR VERSION EPOCH
"""

import datetime
import os
import pathlib
import re
import sys

HOME = pathlib.Path("packaging") / "changelog"
# What a source release carries of it, written by the release: the fields,
# for systems without dpkg-dev, and the Arch package's PKGBUILD.
CARRIED = {pathlib.Path("packaging") / "changelog-fields",
           pathlib.Path("packaging") / "arch" / "PKGBUILD"}


def literals(version, epoch):
    """The forms in which the release's version and time would be copied."""
    time = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    forms = [re.escape(version), re.escape(epoch),
             re.escape(time.strftime("%d %b %Y %H:%M:%S")),
             re.escape(time.strftime("%Y-%m-%d")) + "[T ]" + re.escape(time.strftime("%H:%M"))]
    # A version matches whole, not as the tail of one with more leading
    # digits or the head of one with more parts.
    return re.compile(r"(?<![\d.])(?:" + "|".join(forms) + r")(?!\.?\d)")


# npm's record of the versions of other projects' packages, which the
# release's version may equal by chance.
THEIRS = {"package-lock.json"}
PROSE = {".md", ".txt"}


def source_files(source_dir):
    """Every file of the source, as the source release holds them: no build
    folders, no git, and none of npm's packages."""
    for folder, subfolders, files in os.walk(source_dir):
        here = pathlib.Path(folder).relative_to(source_dir)
        subfolders[:] = sorted(name for name in subfolders
                               if name not in (".git", "node_modules")
                               and not (here == pathlib.Path(".") and name.startswith("build")))
        for name in sorted(set(files) - THEIRS):
            if pathlib.PurePath(name).suffix not in PROSE:
                yield here / name


def main():
    source_dir, version, epoch = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    pattern = literals(version, epoch)
    found = []
    for path in source_files(source_dir):
        if path == HOME or path in CARRIED:
            continue
        try:
            lines = (source_dir / path).read_text(encoding="utf-8").splitlines()
        except UnicodeDecodeError:
            continue
        for number, line in enumerate(lines, 1):
            if pattern.search(line):
                found.append(f"{path}:{number}: {line.strip()}")
    for place in found:
        print(place)
    if found:
        print(f"the release's version {version} or time is written above, but its one home is "
              f"{HOME}'s top entry: derive it from there", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
