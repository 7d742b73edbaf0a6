"""The release's bill of materials against the release: valid CycloneDX
(where Debian's python3-cyclonedx-lib is installed: Debian 13 has it), each
file it describes there with the SHA-256 it states, each file of
SHA256SUMS that it should describe described, and under each file whose
program states what it holds (a notice, Built-Using) each such source
package listed, at its version."""

import json

from .. import bom, sums

# Said where the schema could not be read; CI's Debian 13 stage, which has
# the library, wants it never said.
NOT_VALIDATED = ("not validated against CycloneDX's schema: python3-cyclonedx-lib and "
                 "python3-jsonschema (Debian 13) are not installed")

def not_described(name):
    return f"does not describe {name}"


def wrong_digest(name):
    return f"states a SHA-256 for {name} that is not the file's"


def not_listed(source, source_version, name):
    return f"does not list {source} {source_version} under {name}, whose program holds it"


def schema_problems(text):
    """What the CycloneDX 1.5 schema finds wrong, or None where the library
    that holds it is not installed."""
    # Imported here: Debian 12 has no such library. Its validation needs
    # jsonschema, which its package does not depend on.
    try:
        import jsonschema
        from cyclonedx.schema import SchemaVersion
        from cyclonedx.validation.json import JsonStrictValidator
    except ImportError:
        return None
    del jsonschema
    error = JsonStrictValidator(SchemaVersion.V1_5).validate_str(text)
    return [f"is not valid CycloneDX 1.5: {getattr(error.data, 'message', error)}"
            ] if error else []


def examine(dist, version, stated, only=None, require_schema=False):
    """(its path, problems, notes) for the document in DIST. stated maps a
    file's name to the sources its program says it holds; only, where
    given, the file names to check it against (a part of a release). Where
    the schema cannot be read here, that is noted, or with require_schema
    a problem."""
    path = dist / bom.name(version)
    if not path.exists():
        return None, [f"missing {path.name}"], []
    text = path.read_text("utf-8")
    problems, notes = schema_problems(text), []
    if problems is None:
        problems = []
        (problems if require_schema else notes).append(NOT_VALIDATED)
    document = json.loads(text)
    described = {entry["name"]: entry for entry in document["components"]}
    stated_digests = bom.digests(document)
    if only is None:
        only = list(sums.read(dist / sums.NAME))
        problems += [f"describes {name}, which the release does not hold"
                     for name in sorted(described.keys() - set(only))]
    for name in sorted(only):
        if not bom.described(name):
            continue
        entry = described.get(name)
        if entry is None:
            problems.append(not_described(name))
            continue
        if stated_digests[name] != sums.sha256(dist / name):
            problems.append(wrong_digest(name))
        listed = {(component["name"], component["version"])
                  for component in entry.get("components", [])}
        problems += [not_listed(source, source_version, name)
                     for source, source_version in sorted(stated.get(name, set()) - listed)]
    return path, problems, notes
