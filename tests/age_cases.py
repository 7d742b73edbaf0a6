"""The arithmetic's table of cases, tests/age_cases.inc, which the unit test
compiles, read for the tests that type each case into the program."""

import pathlib
import re

AGE_CASES_FILE = pathlib.Path(__file__).resolve().parent / "age_cases.inc"
# One case, spaced in any way, and the comma after it.
_AGE_CASE = re.compile(r'\s*\{\s*"(\w+)"\s*,' + r'\s*\{([^{}]*)\}\s*,' * 2
                       + r'\s*\{([^{}]*)\}\s*\}\s*,?\s*')


def age_cases(path=AGE_CASES_FILE):
    """The arithmetic's table of cases, shared with the unit test: a dict
    from case name to (birth, target, figures), each a tuple of numbers.
    Raises ValueError, naming the line, for anything that is neither a case
    nor a comment, so that no case the unit test runs is missed here."""
    def numbers(text, count):
        found = tuple(int(number) for number in text.split(","))
        if len(found) != count:
            raise ValueError(f"{len(found)} numbers where {count} belong")
        return found

    text = re.sub(r"//[^\n]*", "", path.read_text("utf-8"))
    cases = {}
    position = 0
    while text[position:].strip():
        match = _AGE_CASE.match(text, position)
        try:
            if not match:
                raise ValueError("not a case")
            name, birth, target, figures = match.groups()
            if name in cases:
                raise ValueError(f"a second case named {name}")
            cases[name] = (numbers(birth, 3), numbers(target, 3),
                           numbers(figures, 9))
        except ValueError as problem:
            blanks = len(text[position:]) - len(text[position:].lstrip())
            line = text.count("\n", 0, position + blanks) + 1
            raise ValueError(f"{path}, line {line}: {problem}: a case is "
                             '{"name", {day, month, year}, {day, month, '
                             "year}, {nine figures}},") from None
        position = match.end()
    return cases
