"""cmake/platforms.json, the one list of platforms, and the README's
Platforms table, which states it for users."""

import json
import pathlib

from . import PROJECT

PLATFORMS = json.loads((PROJECT / "cmake" / "platforms.json").read_text("utf-8"))


def table_rows(readme=PROJECT / "README.md"):
    """The cells of each row of the table under the "## Platforms" heading."""
    text = pathlib.Path(readme).read_text("utf-8")
    section = text.split("\n## Platforms\n", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split("|")]
            for row in rows[2:]]
