"""What age_calculator prints, written once for the tests and tools: the
prompts, the separator, the report lines and the ordinary example."""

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


if __name__ == "__main__":
    # For shell scripts: the ordinary example's answers on one line, then the
    # first line of its report.
    print(ORDINARY_ANSWERS.decode("ascii").strip())
    print(report(ORDINARY_AGE).splitlines()[1])
