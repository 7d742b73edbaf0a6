"""Checks the README's Platforms table against cmake/platforms.json, the one
list of platforms: a row for every package the release makes, naming what
its program's hardening is as the table claims it (which the package check
then finds in the program itself).

Usage: platforms_test.py README.md cmake/platforms.json
"""

import json
import pathlib
import re
import sys


def table_rows(readme):
    """The cells of each row of the table under the "## Platforms" heading."""
    text = readme.read_text("utf-8")
    section = text.split("\n## Platforms\n", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split("|")]
            for row in rows[2:]]


def entry_for(package, platforms):
    """The platforms.json entry of a package named as the README names it."""
    linux = re.fullmatch(r"age_calculator-VERSION-Linux-(\w+)\.tar\.gz", package)
    if linux:
        return f"linux {linux.group(1)}", platforms["linux"].get(linux.group(1))
    kind = ("deb" if package.endswith(".deb") else "rpm"
            if package.endswith(".rpm") else "windows"
            if package.endswith("-Windows-x86_64.zip") else None)
    return f"packages {kind}", platforms["packages"].get(kind)


def main():
    readme, table = (pathlib.Path(argument) for argument in sys.argv[1:])
    platforms = json.loads(table.read_text("utf-8"))
    wanted = {f"linux {machine}" for machine in platforms["linux"]} | {
        f"packages {kind}" for kind in platforms["packages"]}
    problems = []
    for platform, package, program, *_ in table_rows(readme):
        named = re.fullmatch(r"`([^`]+)`", package)
        if not named:
            continue  # a platform built and tested, but not packaged
        key, entry = entry_for(named.group(1), platforms)
        if entry is None:
            problems.append(f"{platform}: {package} is in no entry of {table}")
            continue
        wanted.discard(key)
        claimed = ", ".join(entry["hardening"])
        if program != claimed:
            problems.append(f"{platform}: the README says {program!r}, "
                            f"{table} ({key}) says {claimed!r}")
    problems += [f"no README row for {key} of {table}" for key in sorted(wanted)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
