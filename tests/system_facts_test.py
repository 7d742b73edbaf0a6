"""Every line of the users' documents that states a fact of a Debian system
(its release, its codename, its g++, LLVM and Node releases) states one of
cmake/platforms.json's systems, so that after a move to the next Debian
release each line that still names an old one fails, by file and line. A
line on older systems (with the word "older") may name the release just
before the release system; a least Node ("Node.js N or later") is the
release system's, under whose Node CI runs the module.

Usage: system_facts_test.py
"""

import csv
import pathlib
import re
import sys

from age_calculator_tools.platforms import SYSTEMS
from documents import PROJECT, documents

# distro-info-data's table of Debian's releases, for their codenames.
DEBIAN_RELEASES = pathlib.Path("/usr/share/distro-info/debian.csv")
# The users' documents: all but the maintainers' guide, and what the page
# and the module's runner say.
MAINTAINERS = PROJECT / "HACKING.md"
WEB_TEXTS = ("web/*.html", "web/*.mjs", "web/*.js")
# Each fact as the documents write it, by the field of a system that it
# states, and its name; a release may have the next after it ("Debian 12
# or 13", "Debian 12's, 13's").
FACTS = {"gcc": (r"\bg\+\+[ -](\d+)\b", "g++"),
         "llvm": (r"\b(?:clang\+*|LLVM|llvm)[ -](\d+)\b", "LLVM"),
         "node": (r"\bNode(?:\.js)? (\d+)\b", "Node"),
         "version": (r"\b(?:Debian|Raspberry Pi OS) (\d+)(?:'s)?(?:(?:,| or) (\d+)\b)?", "Debian")}
LEAST_NODE = re.compile(r"\bNode(?:\.js)? (\d+)(?: \([^)]*\))? (?:or|and) later")


def codenames():
    """{codename: major version} of each Debian release the table knows."""
    with DEBIAN_RELEASES.open(encoding="utf-8") as table:
        return {row["series"]: row["version"].split(".")[0]
                for row in csv.DictReader(table) if row["version"]}


def problems_of(name, text, systems, releases):
    release = systems["release"]
    before = str(int(release["version"]) - 1)
    stated = {fact: {str(system[fact]) for system in systems.values()} for fact in FACTS}
    problems = []
    for number, line in enumerate(text.splitlines(), 1):
        older = re.search(r"\bolder\b", line) is not None
        for fact, (pattern, label) in FACTS.items():
            found = re.findall(pattern, line)
            values = [value for match in found
                      for value in (match if isinstance(match, tuple) else (match,)) if value]
            for value in dict.fromkeys(values):
                if value not in stated[fact] and not (fact == "version" and older
                                                      and value == before):
                    problems.append(f"{name}:{number}: names {label} {value}, which no system "
                                    f"of cmake/platforms.json has ({', '.join(sorted(stated[fact]))})")
        for codename in dict.fromkeys(re.findall(r"\b[a-z]+\b", line)):
            version = releases.get(codename)
            if version and version not in stated["version"] and not (older and version == before):
                problems.append(f"{name}:{number}: names Debian {version}'s codename "
                                f"{codename}, which is no system of cmake/platforms.json")
        for least in LEAST_NODE.findall(line):
            if least != str(release["node"]):
                problems.append(f"{name}:{number}: claims Node {least} or later, where CI runs "
                                f"the module under the release system's Node {release['node']}")
    return problems


def main():
    systems = {role: {**system, "version": system["name"].split()[-1]}
               for role, system in SYSTEMS.items()}
    releases = codenames() if DEBIAN_RELEASES.exists() else {
        system["codename"]: system["version"] for system in systems.values()}
    read = [path for path in documents() if path != MAINTAINERS]
    read += sorted(path for pattern in WEB_TEXTS for path in PROJECT.glob(pattern))
    problems = []
    for path in read:
        problems += problems_of(path.relative_to(PROJECT), path.read_text("utf-8"),
                                systems, releases)
    print("\n".join(problems) or "the users' documents state the systems' facts")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
