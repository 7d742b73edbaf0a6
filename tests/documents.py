"""The project's documents, found where documents live, so that a new one is
read by every test of documents without being listed: the examples' test
(each document that shows examples), the program texts' test and the
platforms' test (every document).

Run as a program, it prints the documents that show examples, one path per
line.

Usage: documents.py
"""

import pathlib
import re
import sys

PROJECT = pathlib.Path(__file__).resolve().parent.parent
PATTERNS = ("README.md", "HACKING.md", "docs/*")
# A command line of an example: "$ " in a Markdown block or a manual page
# (perhaps indented, or in bold), "> " in a Windows text.
EXAMPLE_LINE = re.compile(r"^\s*(\$ |\\fB\$ |> )", re.MULTILINE)


def documents():
    """Every document, as a path, in a stable order."""
    return sorted(path for pattern in PATTERNS
                  for path in PROJECT.glob(pattern) if path.is_file())


def main():
    if sys.argv[1:]:
        sys.exit(__doc__)
    for path in documents():
        if EXAMPLE_LINE.search(path.read_text("utf-8")):
            print(path)


if __name__ == "__main__":
    main()
