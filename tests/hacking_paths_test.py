"""Every file or folder of the source that HACKING.md names in backticks
exists, so that a file moved or removed fails until the guide follows it.
Paths under build/, absolute ones and those with a placeholder in capitals
(VERSION, NAME) name what a build makes or a system holds, and are left out.

Usage: hacking_paths_test.py SOURCE_DIR
"""

import pathlib
import re
import sys

# A path: words joined by slashes, or one word with a file's suffix.
PATH = re.compile(r"(?:[\w.-]+/)+[\w.*{},-]*|[\w-]+\.(?:json|cmake|py|md|txt|in|mjs|js|html|cpp|hpp|inc)")


def named_paths(text):
    """(line number, path) of each path in backticks."""
    for number, line in enumerate(text.splitlines(), 1):
        for quoted in re.findall(r"`([^`]+)`", line):
            for word in quoted.split():
                if PATH.fullmatch(word) and not re.search(r"[A-Z]{3,}", word):
                    yield number, word


def exists(source, path):
    """Whether the path, its {a,b} alternatives each, names something."""
    alternatives = re.fullmatch(r"(.*)\{(.*)\}(.*)", path)
    if alternatives:
        head, options, tail = alternatives.groups()
        return all(exists(source, head + option + tail) for option in options.split(","))
    return any(source.glob(path.rstrip("/")))


def main():
    source = pathlib.Path(sys.argv[1])
    missing = [f"HACKING.md:{number}: {path} does not exist"
               for number, path in named_paths((source / "HACKING.md").read_text("utf-8"))
               if not path.startswith(("build/", "/")) and not exists(source, path)]
    print("\n".join(missing) or "every path HACKING.md names exists")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
