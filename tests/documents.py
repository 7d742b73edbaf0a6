"""The project's documents, found where documents live, so that a new one is
read by every test of documents without being listed: the examples' test
(each document that shows examples), the program texts' test and the
platforms' test (every document).

Run as a program, it prints the documents that show examples, one path per
line: those whose examples run with a Linux program, or with --windows those
with the Windows program.

Usage: documents.py [--windows]
"""

import pathlib
import re
import sys

PROJECT = pathlib.Path(__file__).resolve().parent.parent
PATTERNS = ("README.md", "HACKING.md", "docs/*", "packaging/README-*")
# A command line of an example: "$ " in a Markdown block or a manual page
# (perhaps indented, or in bold), "> " in a Windows text.
EXAMPLE_LINE = re.compile(r"^\s*(\$ |\\fB\$ |> )", re.MULTILINE)


def documents():
    """Every document, as a path, in a stable order."""
    return sorted(path for pattern in PATTERNS
                  for path in PROJECT.glob(pattern) if path.is_file())


def for_windows_only(path):
    """A Windows text's examples are Command Prompt's."""
    return path.suffix == ".txt"


def main():
    windows = sys.argv[1:] == ["--windows"]
    if sys.argv[1:] not in ([], ["--windows"]):
        sys.exit(__doc__)
    for path in documents():
        if EXAMPLE_LINE.search(path.read_text("utf-8")) and (
                windows or not for_windows_only(path)):
            print(path)


if __name__ == "__main__":
    main()
