"""The release's bill of materials: one CycloneDX 1.5 JSON document,
age_calculator-VERSION.cdx.json, beside the files it describes. The release
is its root component; each of its files outside the repositories (whose
packages are the release's own, copied) and the publisher's signatures is a
component, by name and SHA-256; under each file that holds a program, the
program's own code and each Debian source package whose libraries its link
took in (age_calculator_tools.components), with its version, licence and
purl. The same files give the same bytes.

Usage: python3 -m age_calculator_tools.bom DIST VERSION EPOCH [FILE=COMPONENTS...]
  (FILE a name in DIST that holds a program, COMPONENTS the list its
  build wrote)
"""

import datetime
import json
import pathlib
import sys
import urllib.parse
import uuid

from . import components, repositories, source_release, sums

OUR_LICENCE = [{"license": {"id": "MIT"}}]


def name(version):
    return f"age_calculator-{version}.cdx.json"


def described(path):
    """Whether the document describes the release's file at this path."""
    return (not path.startswith(("apt/", "rpm/")) and path not in repositories.SIGNED
            and not path.startswith(sums.NAME) and not path.endswith(".cdx.json"))


def digests(document):
    """{file name: SHA-256} of the files a document (parsed) describes."""
    return {entry["name"]: entry["hashes"][0]["content"] for entry in document["components"]}


def purl(component):
    """The source package as Debian's package URL names it."""
    version = urllib.parse.quote(component.source_version, safe="")
    return f"pkg:deb/debian/{component.source}@{version}?arch=source"


def held(artefact, version, found):
    """The components compiled into a file's program: its own code, and each
    source package once, naming the libraries taken from it."""
    ours = {"type": "library", "bom-ref": f"{artefact}#age_calculator",
            "name": "age_calculator", "version": version, "licenses": OUR_LICENCE,
            "description": "age_calculator's own code"}
    by_source = {}
    for component in found:
        by_source.setdefault((component.source, component.source_version), []).append(component)
    return [ours] + [
        {"type": "library", "bom-ref": f"{artefact}#{source}", "name": source,
         "version": source_version, "licenses": [{"expression": taken[0].licence}],
         "purl": purl(taken[0]),
         "properties": [{"name": "age_calculator:library",
                         "value": f"{pathlib.Path(component.library).name} from Debian package "
                                  f"{components.package_name(component)} {component.version}"}
                        for component in taken]}
        for (source, source_version), taken in sorted(by_source.items())]


def document(dist, version, epoch, programs):
    """The document for the files of DIST; programs maps each file that
    holds a program to its components."""
    files = sorted(str(path.relative_to(dist)) for path in dist.rglob("*")
                   if path.is_file() and described(str(path.relative_to(dist))))
    artefacts = []
    for artefact in files:
        entry = {"type": "file", "bom-ref": artefact, "name": artefact, "version": version,
                 "hashes": [{"alg": "SHA-256", "content": sums.sha256(dist / artefact)}]}
        if artefact in programs:
            entry["components"] = held(artefact, version, programs[artefact])
        elif artefact == source_release(version):
            entry["licenses"] = OUR_LICENCE
            entry["description"] = "age_calculator's whole source"
        artefacts.append(entry)
    # The same release, the same serial number; another release, another.
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "age_calculator:" + "".join(
        artefact["hashes"][0]["content"] for artefact in artefacts))
    time = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    return {
        "bomFormat": "CycloneDX", "specVersion": "1.5", "serialNumber": f"urn:uuid:{serial}",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {"type": "application", "bom-ref": "age_calculator",
                          "name": "age_calculator", "version": version,
                          "licenses": OUR_LICENCE,
                          "purl": f"pkg:generic/age_calculator@{version}"}},
        "components": artefacts,
    }


def main():
    dist, version, epoch, *pairs = sys.argv[1:]
    programs = {}
    for pair in pairs:
        artefact, listed = pair.split("=", 1)
        programs[artefact] = components.load(listed)
    dist = pathlib.Path(dist)
    missing = sorted(set(programs) - {str(path.relative_to(dist)) for path in dist.rglob("*")})
    if missing:
        sys.exit(f"bom: no {', '.join(missing)} in {dist}")
    (dist / name(version)).write_text(
        json.dumps(document(dist, version, epoch, programs), indent=1) + "\n", "utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
