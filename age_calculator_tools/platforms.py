"""cmake/platforms.json, the one list of platforms, and the table of
docs/platforms.md, which states it for users."""

import json
import pathlib

from . import PROJECT

PLATFORMS = json.loads((PROJECT / "cmake" / "platforms.json").read_text("utf-8"))


TABLE = PROJECT / "docs" / "platforms.md"


def table_rows(document=TABLE):
    """The cells of each row of the document's one table."""
    text = pathlib.Path(document).read_text("utf-8")
    rows = [line for line in text.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split("|")]
            for row in rows[2:]]
