"""What age_calculator prints, written once for the tests and tools: the
prompts, the separator, the report lines and the ordinary example."""

import re

from . import PROJECT

BIRTH_PROMPTS = (
    "Please enter the day which you was born in it : ",
    "Please enter the month which you was born in it : ",
    "Please enter the year which you was born in it : ",
)
TARGET_PROMPTS = (
    "Please enter the day which you want to calculate : ",
    "Please enter the month which you want to calculate : ",
    "Please enter the year which you want to calculate : ",
)
PROMPTS = BIRTH_PROMPTS + TARGET_PROMPTS
SEPARATOR = "." * 55
# Windows only, where the console window would close with the program.
CLOSE_WINDOW_LINE = "Press Enter to close this window."

# Born 10 March 1990, age on 20 August 2020.
ORDINARY_ANSWERS = b"10 3 1990 20 8 2020\n"
ORDINARY_AGE = (30, 5, 10, 11115, 1587, 370, 266760, 16005600, 960336000)

AGE_CASES_FILE = PROJECT / "tests" / "age_cases.inc"
# One case, spaced in any way, and the comma after it.
_AGE_CASE = re.compile(r'\s*\{\s*"(\w+)"\s*,' + r'\s*\{([^{}]*)\}\s*,' * 2
                       + r'\s*\{([^{}]*)\}\s*\}\s*,?\s*')


def report(figures, newline="\n"):
    """The separator, the seven report lines for the nine figures of an age
    and the closing separator."""
    (years, months, days, total_days, weeks, total_months, hours, minutes,
     seconds) = figures
    lines = (
        SEPARATOR,
        f"You are {years} years and {months} month and {days} days old.",
        f"You are {total_days} days old.",
        f"You are {weeks} weeks old.",
        f"You are {total_months} months old.",
        f"You are {hours} hours old.",
        f"You are {minutes} minutes old.",
        f"You are {seconds} seconds old.",
        SEPARATOR,
    )
    return "".join(line + newline for line in lines)


def piped_prompts(newline="\n"):
    """Through a pipe nothing is echoed, so the prompts run together."""
    return ("".join(BIRTH_PROMPTS) + SEPARATOR + newline
            + "".join(TARGET_PROMPTS))


def piped_transcript(figures, newline="\n"):
    """All that a run through a pipe writes, for an age of these figures."""
    return piped_prompts(newline) + report(figures, newline)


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


if __name__ == "__main__":
    # For shell scripts: the ordinary example's answers on one line, then the
    # first line of its report.
    print(ORDINARY_ANSWERS.decode("ascii").strip())
    print(report(ORDINARY_AGE).splitlines()[1])
