"""cmake/dependencies.json, the one table of build dependencies: each tool,
by what needs it, with the Debian package that brings it. The build's CMake
reads it too (cmake/required-tools.cmake).

Run as a program, it prints the Debian packages of a group, or of the named
tools of it, one per line, for scripts that install them:

  python3 -m age_calculator_tools.dependencies GROUP [TOOL...]
"""

import json
import sys

from . import PROJECT

TABLE = json.loads((PROJECT / "cmake" / "dependencies.json").read_text("utf-8"))


def packages(group, tools=()):
    """The Debian packages of the group's tools (all of them by default),
    each once, in the table's order."""
    entries = TABLE[group]
    unknown = [tool for tool in tools if tool not in entries]
    if unknown:
        raise KeyError(f"cmake/dependencies.json's {group} has no {', '.join(unknown)}")
    return list(dict.fromkeys(entries[tool] for tool in tools or entries))


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in TABLE:
        sys.exit(__doc__)
    try:
        print("\n".join(packages(sys.argv[1], sys.argv[2:])))
    except KeyError as problem:
        sys.exit(f"dependencies: {problem.args[0]}")
