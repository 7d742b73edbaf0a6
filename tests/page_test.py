"""Drives the page that holds the dialogue in a real browser, as a user at a
keyboard: for each conversation of the terminal tests (and Enter on an empty
line, and Ctrl-D), typed into the page opened as one file from file:// and
as the folder served from 127.0.0.1, the page's text must be the terminal's
transcript, and the answer field gone once the report is shown. A
screenshot of each finished dialogue is kept in OUT.

The browsers are Debian's, driven through their own drivers
(age_calculator_tools.browsers).

Usage: page_test.py chromium|firefox|webkit PAGES OUT
  PAGES: the folder that holds age_calculator-VERSION.html and
  age_calculator-VERSION-web/. Exits 77 where the browser or its driver is
  missing.
"""

import pathlib
import shutil
import sys
import tempfile

from age_calculator_tools import dialogue
from age_calculator_tools.browsers import END_OF_INPUT, ENGINES, ENTER, served, wait_until
from console_test import DIGITS_THEN_LETTERS_AGE

SKIPPED = 77


def conversations():
    """(name, answers, transcript): each answer is typed and ended by Enter,
    or by Ctrl-D where it ends in END_OF_INPUT."""
    birth, target = dialogue.BIRTH_PROMPTS, dialogue.TARGET_PROMPTS
    one_at_a_time = "".join(
        prompt + answer + "\n" for prompt, answer in zip(
            (*birth, dialogue.SEPARATOR + "\n" + target[0], *target[1:]),
            ("10", "3", "1990", "20", "8", "2020")))
    birth_only = "".join(prompt + answer + "\n" for prompt, answer in
                         zip(birth, ("10", "3", "1990")))
    after_first = dialogue.piped_transcript

    def one_line(line, figures):
        return birth[0] + line + "\n" + after_first(figures).removeprefix(birth[0])
    return (
        ("each prompt waits for its answer", ("10", "3", "1990", "20", "8", "2020"),
         one_at_a_time + dialogue.report(dialogue.ORDINARY_AGE)),
        ("six numbers on one line", ("10 3 1990 20 8 2020",),
         one_line("10 3 1990 20 8 2020", dialogue.ORDINARY_AGE)),
        ("digits followed by letters", ("12abc",),
         one_line("12abc", DIGITS_THEN_LETTERS_AGE)),
        ("Enter on an empty line", ("", "10", "3", "1990", "20", "8", "2020"),
         birth[0] + "\n" + one_at_a_time.removeprefix(birth[0])
         + dialogue.report(dialogue.ORDINARY_AGE)),
        ("end of input after the date of birth", ("10", "3", "1990", END_OF_INPUT),
         birth_only + dialogue.SEPARATOR + "\n" + "".join(target)
         + dialogue.report((0, 8, 20, 268, 38, 8, 6432, 385920, 23155200))),
    )


PHONE_WIDTH = 360


def converse(session, url, answers, open_page=None):
    """Opens the page, types each answer as the page waits for it, and
    returns what the finished page shows (STATE)."""
    (open_page or session.open)(url)
    state = wait_until(lambda: (lambda found: found if found["waiting"] else None)(
        session.state()), "the first prompt")
    for answer in answers:
        # The keyboard alone is enough: the field has the focus.
        if not (state["focused"] or getattr(session, "in_frame", False)):
            raise AssertionError("the answer field does not have the focus")
        if state["finished"]:
            break
        before = state["text"]
        if answer.endswith(END_OF_INPUT):
            session.type(answer)
        else:
            session.type(answer + ENTER)
        state = wait_until(lambda: (lambda found: found if (
            found["finished"] or (found["waiting"] and found["text"] != before))
            else None)(session.state()), f"the page to answer {answer!r}")
    if not state["finished"]:
        raise AssertionError(f"the page still waits after all answers:\n{state['text']}")
    return state


def main():
    engine = sys.argv[1]
    pages, out = (pathlib.Path(argument).resolve() for argument in sys.argv[2:4])
    start, needs = ENGINES[engine]
    missing = [tool for tool in needs if not shutil.which(tool)]
    if missing:
        print(f"skipped: {', '.join(missing)} not found (Debian: "
              f"{' '.join(needs[tool] for tool in missing)})")
        return SKIPPED
    single = next(pages.glob("age_calculator-*.html"))
    folder = next(pages.glob("age_calculator-*-web"))
    out.mkdir(parents=True, exist_ok=True)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch, start(scratch) as session, \
            served(folder) as server:
        for where, url in (("file", single.as_uri()),
                           ("server", f"{server}/")):
            for name, answers, transcript in conversations():
                text = converse(session, url, answers)["text"]
                shot = out / f"{engine}-{where}-{name.replace(' ', '-')}.png"
                shot.write_bytes(session.screenshot())
                verdict = "ok" if text == transcript else "WRONG"
                print(f"{engine}, {where}, {name}: {verdict} (screenshot {shot.name})")
                if text != transcript:
                    print(f"  expected {transcript!r}\n  got      {text!r}")
                    failures += 1
        # On a phone's screen the longest lines wrap: nothing scrolls sideways.
        name, answers, _ = conversations()[1]
        state = converse(session, f"{server}/", answers,
                         lambda url: session.open_narrow(url, PHONE_WIDTH, scratch))
        shot = out / f"{engine}-phone.png"
        shot.write_bytes(session.screenshot())
        fits = state["fits"] and state["width"] <= PHONE_WIDTH
        print(f"{engine}, {state['width']} pixels wide, {name}: "
              f"{'ok' if fits else 'WRONG: it scrolls sideways'} (screenshot {shot.name})")
        failures += not fits
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
