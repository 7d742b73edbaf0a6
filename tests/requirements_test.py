"""The README's two command lines install the packages that its Requirements
section explains, no more and no fewer: a package added to a line without a
word on what it is for, or explained but no longer installed, fails here,
naming it; each of them is in the table of build dependencies
(cmake/dependencies.json). And the README names the systems the lines are
for, and the style checks' LLVM releases, as cmake/platforms.json's systems
state them.

Usage: requirements_test.py README.md
"""

import pathlib
import re
import sys

from age_calculator_tools.dependencies import TABLE
from age_calculator_tools.platforms import SYSTEMS


def command_packages(readme):
    """The packages that the apt-get installs of the first sh block name."""
    block = re.search(r"^```sh\n(.*?)^```$", readme, re.M | re.S)[1]
    return [package
            for words in re.findall(r"apt-get install -y ([^&\n]+)", block)
            for package in words.split()]


def explained_packages(readme):
    """The packages named in backticks before the colon of each item of the
    Requirements section's list."""
    section = re.search(r"^## Requirements\n(.*?)(?=^## |\Z)", readme, re.M | re.S)[1]
    return [package
            for names in re.findall(r"^- ((?:`[^`]+`(?:, )?)+):", section, re.M)
            for package in re.findall(r"`([^`]+)`", names)]


def main():
    readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
    installed, explained = command_packages(readme), explained_packages(readme)
    problems = [f"{package}: the README's command lines install it, but Requirements "
                "does not say what it is for" for package in installed if package not in explained]
    problems += [f"{package}: Requirements explains it, but the README's command lines do "
                 "not install it" for package in explained if package not in installed]
    tabled = {package for group in TABLE.values() if isinstance(group, dict)
              for package in group.values()}
    problems += [f"{package}: the README's command lines install it, but "
                 "cmake/dependencies.json does not list it" for package in installed
                 if package not in tabled]
    if not installed:
        problems.append("the README's first sh block installs nothing with apt-get install -y")
    release, second = SYSTEMS["release"], SYSTEMS["second"]
    claims = (f"{release['name']} or {second['name'].split()[-1]}",
              f"LLVM {release['llvm']} to {second['llvm']}")
    problems += [f"the README does not say {claim!r}, as cmake/platforms.json's systems "
                 "have it" for claim in claims if claim not in readme]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
