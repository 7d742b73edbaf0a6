"""Writes the release's archives so that the same files give the same bytes,
whatever order the file system lists them in and whoever builds them:
members sorted by path, owned by root, modes 0755 (folders and programs) or
0644, every time the release's, and a gzip header with no name or time.

Usage:
  python3 -m age_calculator_tools.archives normalize ARCHIVE EPOCH
      Rewrites a .tar.gz or .zip that CPack made, in place.
  python3 -m age_calculator_tools.archives source ARCHIVE PREFIX TREE EPOCH
      Packs the source tree TREE under the folder PREFIX: in a git checkout,
      the files git tracks (the caller makes sure none has changes), with
      packaging/source-commit naming the commit and packaging/source-files
      listing every file packed; in a source release unpacked, the files
      that list names, and nothing that a build left in the tree.
"""

import gzip
import io
import pathlib
import stat
import subprocess
import sys
import tarfile
import time
import zipfile

SOURCE_COMMIT = "packaging/source-commit"
SOURCE_FILES = "packaging/source-files"


def normal_mode(mode, is_folder):
    return 0o755 if is_folder or mode & 0o111 else 0o644


def write_tar_gz(path, members, epoch):
    """members: (name, bytes or None for a folder, mode) in any order."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, data, mode in sorted(members):
            info = tarfile.TarInfo(name)
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            info.mtime = epoch
            info.mode = normal_mode(mode, data is None)
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    with open(path, "wb") as output, gzip.GzipFile(
            filename="", mode="wb", fileobj=output, mtime=0,
            compresslevel=9) as compressed:
        compressed.write(buffer.getvalue())


def write_zip(path, members, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode in sorted(members):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the modes mean something
            kind = stat.S_IFDIR if data is None else stat.S_IFREG
            info.external_attr = (kind | normal_mode(mode, data is None)) << 16
            if data is None:
                info.external_attr |= 0x10  # the MS-DOS folder flag
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data or b"", compresslevel=9)


def normalize(path, epoch):
    path = pathlib.Path(path)
    if path.name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            members = [(info.filename, None if info.is_dir() else
                        archive.read(info), info.external_attr >> 16)
                       for info in archive.infolist()]
        write_zip(path, members, epoch)
    else:
        with tarfile.open(path) as archive:
            members = [(info.name, None if info.isdir() else
                        archive.extractfile(info).read(), info.mode)
                       for info in archive.getmembers()]
        write_tar_gz(path, members, epoch)


def git(tree, *arguments):
    return subprocess.run(["git", "-C", str(tree), *arguments],
                          capture_output=True, text=True, check=True).stdout


def source_commit(tree):
    """The commit a source tree is: git's, or, in an unpacked source
    release, the one recorded in it."""
    if (tree / ".git").exists():
        return git(tree, "rev-parse", "HEAD").strip()
    return (tree / SOURCE_COMMIT).read_text("utf-8").strip()


def source_release(version):
    """The source release's file name (its folder's, less .tar.gz)."""
    return f"age_calculator-{version}.tar.gz"


def source_files(tree):
    """{relative path: bytes} of the source release's files."""
    if (tree / ".git").exists():
        names = git(tree, "ls-files", "-z").split("\0")[:-1]
        files = {name: (tree / name).read_bytes() for name in names}
        files[SOURCE_COMMIT] = (source_commit(tree) + "\n").encode()
        files[SOURCE_FILES] = "".join(
            name + "\n" for name in sorted([*files, SOURCE_FILES])).encode()
        return files
    names = (tree / SOURCE_FILES).read_text("utf-8").splitlines()
    return {name: (tree / name).read_bytes() for name in names}


def source(archive, prefix, tree, epoch):
    tree = pathlib.Path(tree)
    files = source_files(tree)
    folders = {prefix}
    members = []
    for name, data in files.items():
        parts = name.split("/")
        folders.update("/".join([prefix, *parts[:depth]])
                       for depth in range(1, len(parts)))
        on_disk = tree / name
        mode = on_disk.stat().st_mode if on_disk.exists() else 0o644
        members.append((f"{prefix}/{name}", data, mode))
    members += [(folder, None, 0o755) for folder in folders]
    write_tar_gz(archive, members, epoch)


def main():
    command, *arguments = sys.argv[1:]
    if command == "normalize":
        normalize(arguments[0], int(arguments[1]))
    elif command == "source":
        archive, prefix, tree, epoch = arguments
        source(archive, prefix, tree, int(epoch))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
