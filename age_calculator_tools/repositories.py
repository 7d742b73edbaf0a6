"""Makes the release's package repositories, as apt and dnf read them:

  DIST/apt/  every .deb of the release, under pool/ARCH/, indexed by
             apt-ftparchive into one Packages and a Release: a flat
             repository, for a deb822 .sources file with "Suites: ./".
  DIST/rpm/  every binary RPM of the release, indexed by createrepo_c.

Their files bear the release's time, and their indexes are built in a fixed
order, so that the same packages give the same bytes. With a gpg key, it
signs each index (apt's InRelease and Release.gpg, the RPM repository's
repodata/repomd.xml.asc) and exports the key's public part as
DIST/PACKAGE.asc, PACKAGE being the packages' name: the key that users
trust. The packages themselves stay as built, unsigned, so that anyone can
rebuild them byte for byte: the signed index holds each package's checksum,
which apt and dnf check.

Usage: python3 -m age_calculator_tools.repositories DIST EPOCH [KEY]
"""

import email.utils
import os
import pathlib
import shutil
import subprocess
import sys

from . import PACKAGE_NAME

# What only the publisher's key makes, by path in DIST: the indexes'
# signatures and the key's public part.
APT_CLEAR_SIGNED = "apt/InRelease"
APT_SIGNATURE = "apt/Release.gpg"
RPM_SIGNATURE = "rpm/repodata/repomd.xml.asc"
PUBLIC_KEY = f"{PACKAGE_NAME}.asc"
SIGNED = (APT_CLEAR_SIGNED, APT_SIGNATURE, RPM_SIGNATURE, PUBLIC_KEY)


def released_debs(dist):
    return sorted(dist.glob("*.deb"))


def released_rpms(dist):
    """The binary RPMs: the source RPM goes in no repository."""
    return [package for package in sorted(dist.glob("*.rpm"))
            if not package.name.endswith(".src.rpm")]


def run(*command, **options):
    subprocess.run(command, check=True, **options)


def output(*command, **options):
    return subprocess.run(command, check=True, capture_output=True,
                          **options).stdout


def settle(path, epoch):
    """Gives a file or folder the release's time and the mode a umask of 022
    gives, whatever the umask it was made under."""
    path.chmod(0o755 if path.is_dir() else 0o644)
    os.utime(path, (epoch, epoch))


def apt_repository(dist, folder, epoch, key):
    # One folder for each architecture, indexed in turn: apt-ftparchive lists
    # a folder's files in the order the file system gives them.
    index = b""
    packages = released_debs(dist)
    for architecture in sorted({package.stem.rsplit("_", 1)[1]
                                for package in packages}):
        pool = folder / "pool" / architecture
        pool.mkdir(parents=True)
        for package in packages:
            if package.stem.endswith(f"_{architecture}"):
                shutil.copy2(package, pool)
        index += output("apt-ftparchive", "packages",
                        str(pool.relative_to(folder)), cwd=folder)
    (folder / "Packages").write_bytes(index)
    date = email.utils.formatdate(epoch, usegmt=True)
    release = output("apt-ftparchive",
                     "-o", "APT::FTPArchive::Release::Origin=age_calculator",
                     "-o", "APT::FTPArchive::Release::Label=age_calculator",
                     "-o", f"APT::FTPArchive::Release::Date={date}",
                     "release", ".", cwd=folder)
    (folder / "Release").write_bytes(release)
    if key:
        gpg = ("gpg", "--batch", "--yes", "--local-user", key, "--armor")
        run(*gpg, "--clearsign", "--output", str(dist / APT_CLEAR_SIGNED),
            str(folder / "Release"))
        run(*gpg, "--detach-sign", "--output", str(dist / APT_SIGNATURE),
            str(folder / "Release"))


def rpm_repository(dist, folder, epoch, key):
    folder.mkdir()
    packages = released_rpms(dist)
    # Settled before indexing: createrepo_c records each file's time.
    for package in packages:
        settle(pathlib.Path(shutil.copy2(package, folder)), epoch)
    listing = folder.parent / "rpm-packages"
    listing.write_text("".join(f"{package.name}\n" for package in packages))
    # gzip, which every dnf reads, whatever createrepo_c's own default
    # (Debian 13's compresses with zstd).
    try:
        run("createrepo_c", "--quiet", "--no-database", "--workers", "1",
            "--general-compress-type", "gz",
            "--pkglist", str(listing), "--revision", str(epoch),
            "--set-timestamp-to-revision", str(folder))
    finally:
        listing.unlink()
    if key:
        run("gpg", "--batch", "--yes", "--local-user", key, "--armor",
            "--detach-sign", "--output", str(dist / RPM_SIGNATURE),
            str(folder / "repodata" / "repomd.xml"))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    dist = pathlib.Path(sys.argv[1])
    epoch = int(sys.argv[2])
    key = sys.argv[3] if len(sys.argv) == 4 else None
    made = []
    # A partial release makes the repositories of the packages it holds.
    for kind, packages, make in (("apt", released_debs(dist), apt_repository),
                                 ("rpm", released_rpms(dist), rpm_repository)):
        if packages:
            make(dist, dist / kind, epoch, key)
            made.append(dist / kind)
        else:
            print(f"repositories: {dist} holds no {kind} package: no {kind} repository made",
                  file=sys.stderr)
    if key:
        (dist / PUBLIC_KEY).write_bytes(output("gpg", "--batch", "--armor",
                                               "--export", key))
        made.append(dist / PUBLIC_KEY)
    # Folders innermost first, after their files.
    for top in made:
        for path in [*sorted(top.rglob("*"), reverse=True), top]:
            settle(path, epoch)


if __name__ == "__main__":
    main()
