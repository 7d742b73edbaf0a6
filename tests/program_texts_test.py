"""Checks that every text the tests' copy of the dialogue holds
(age_calculator_tools/dialogue.py: the prompts, the separator, the window's last line) is
one that src/source.cpp prints. When one is reworded in the program alone,
this names every file that still holds the old text, and the lines, so that
the first failure says all that is left to change.

Usage: program_texts_test.py
"""

import pathlib
import re
import sys

from age_calculator_tools import dialogue
from documents import documents

PROJECT = pathlib.Path(__file__).resolve().parent.parent
PROGRAM = PROJECT / "src" / "source.cpp"
COPY = "age_calculator_tools/dialogue.py"


def literals(source):
    """The string literals of C++ source, comments left out."""
    code = re.sub(r"//[^\n]*", "", source)
    return {re.sub(r"\\(.)", r"\1", text)
            for text in re.findall(r'"((?:[^"\\\n]|\\.)*)"', code)}


def holders(text):
    """Each document that holds the text, with its line numbers."""
    found = []
    for path in documents():
        name = path.relative_to(PROJECT)
        lines = path.read_text("utf-8").splitlines()
        numbers = [str(number) for number, line in enumerate(lines, 1)
                   if text.strip() in line]
        if numbers:
            found.append(f"{name} (line{'s' if len(numbers) > 1 else ''} "
                         f"{', '.join(numbers)})")
    return found


def main():
    printed = literals(PROGRAM.read_text("utf-8"))
    texts = (*dialogue.PROMPTS, dialogue.SEPARATOR, dialogue.CLOSE_WINDOW_LINE)
    missing = [text for text in texts if text not in printed]
    copied = set(texts)
    new = sorted(text for text in printed
                 if text.startswith("Please enter") and text not in copied)
    for text in missing:
        print(f"{PROGRAM.relative_to(PROJECT)} no longer prints {text!r}; "
              f"change it in {COPY}, the tests' copy, and in "
              + (", ".join(holders(text)) or "no document"))
    for text in new:
        print(f"{PROGRAM.relative_to(PROJECT)} prints {text!r}, which "
              f"{COPY} does not hold")
    return 1 if missing or new else 0


if __name__ == "__main__":
    sys.exit(main())
