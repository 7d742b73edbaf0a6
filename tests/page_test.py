"""Drives the page that holds the dialogue in a real browser, as a user at a
keyboard: for each conversation of the terminal tests (and Enter on an empty
line, Ctrl-D, and all answers typed without waiting), typed into the page
opened as one file from file:// and as the folder served from 127.0.0.1, the
page's text must be the terminal's transcript, and Start again must begin a
new dialogue. On a phone's screen and at 200 % zoom the newest line must stay
in the window; on a phone's (a narrow window in each engine, and Chromium's
mobile emulation), answered through the buttons Enter and No more answers
as a keypad without those keys needs, the field asks for the number keypad
and each rule of the report takes one line. Where the page cannot run (JavaScript or WebAssembly off, the
module missing, damaged or failing, the folder's page opened from a file),
it must say so; keys typed ahead must be kept on a slow device; and, in
Chromium, its accessibility tree must read as a dialogue. A screenshot of
each step is kept in OUT.

The browsers are Debian's, driven through their own drivers
(tests/browsers.py).

Usage: page_test.py chromium|firefox|webkit PAGES OUT
  PAGES: the folder that holds age_calculator-VERSION.html and
  age_calculator-VERSION-web/. Exits 77 where the browser or its driver is
  missing.
"""

import pathlib
import re
import shutil
import sys
import tempfile

from age_calculator_tools import dialogue
from browsers import END_OF_INPUT, ENGINES, ENTER, served, wait_until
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
        ("typed without waiting", (ENTER.join(("10", "3", "1990", "20", "8", "2020")),),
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


# A module that loads and stops at once: its _start runs "unreachable". Not
# gzipped, as a server that unpacks the module sends it.
FAILING_MODULE = bytes.fromhex(
    "0061736d01000000010401600000030201000503010001071302066d656d6f72790200"
    "065f737461727400000a05010300000b")


def with_script(copy, name, script):
    """Runs script in the copy's page before the page's own."""
    (copy / name).write_text(script, "utf-8")
    page = copy / "index.html"
    text = page.read_text("utf-8")
    own = '<script src="age_calculator.js" async>'
    if own not in text:
        raise AssertionError(f"{page} has no {own}")
    # Not async: both run in the page's order.
    page.write_text(text.replace(
        own, f'<script src="{name}"></script><script src="age_calculator.js">'), "utf-8")


def faulty_copies(folder, site):
    """Copies of the page folder under site/, each broken one way, with the
    problem the page must say: {name: (folder name, problem)}; and site/slow,
    whose every run of the module is slow."""
    def without_webassembly(copy):
        with_script(copy, "no-webassembly.js", "delete globalThis.WebAssembly;\n")

    def damaged(copy):
        module = copy / "age_calculator.wasm.gz"
        module.write_bytes(module.read_bytes()[:1000])

    def scripting_off(copy):
        (copy / "frame.html").write_text(SCRIPTING_OFF, "utf-8")

    breaks = {
        "with JavaScript off": ("no-javascript", scripting_off),
        "without WebAssembly": ("no-webassembly", without_webassembly),
        "a missing module": ("not-loaded", lambda copy: (copy / "age_calculator.wasm.gz").unlink()),
        "a damaged module": ("not-loaded", damaged),
        "a module that fails as it runs": (
            "failed", lambda copy: (copy / "age_calculator.wasm.gz").write_bytes(FAILING_MODULE)),
    }
    slow = site / "slow"
    shutil.copytree(folder, slow)
    with_script(slow, "slow.js", """const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = async (...passed) => {
  await new Promise((resolve) => setTimeout(resolve, 300));
  return instantiate(...passed);
};
""")
    copies = {}
    for number, (name, (problem, broken)) in enumerate(breaks.items()):
        copy = site / str(number)
        shutil.copytree(folder, copy)
        broken(copy)
        copies[name] = (copy.name, problem)
    return copies


# JavaScript off: the page in a frame whose sandbox allows no scripts, where
# every engine parses and shows it with scripting disabled, as where the
# user has turned JavaScript off. Its own origin lets the test read it.
SCRIPTING_OFF = ('<!DOCTYPE html><iframe sandbox="allow-same-origin" src="index.html" '
                 'style="width: 100%; height: 90vh; border: 0"></iframe>')
FRAME_PROBLEM = """
const page = frames[0].document;
const shown = page.getElementById("no-javascript");
return shown && shown.getClientRects().length
  ? [shown.textContent, page.querySelector(".terminal").getClientRects().length > 0]
  : null;
"""


def problem_shown(session, url):
    """Opens the page and waits until it says why it cannot run, or waits
    for an answer; returns the problem's name (None where it runs), its text,
    and whether the terminal shows."""
    if url.endswith("frame.html"):
        session.open(url)
        text, terminal_shown = wait_until(lambda: session.evaluate(FRAME_PROBLEM),
                                          "the frame's problem")
        return "no-javascript", text, terminal_shown
    session.open(url)
    state = wait_until(lambda: (lambda found: found if found["problem"] or found["waiting"]
                                else None)(session.state()), "a problem or the first prompt")
    return state["problem"], state["problemText"], state["terminalShown"]


# A phone's screen, and an 800 x 900 window at 200 % zoom: in CSS pixels;
# whether it is a phone's, answered through the buttons.
SIZES = (("a phone's screen", 360, 740, True), ("200 % zoom", 400, 450, False))
# A phone as Chromium's mobile emulation makes one.
EMULATED_PHONE = ("a phone, as Chromium emulates one", 360, 640)


def converse(session, url, answers, open_page=None, each=None, by_buttons=False):
    """Opens the page, types each answer as the page waits for it, and
    returns what the finished page shows (STATE); each(state) is called on
    the page after each answer. By buttons, each answer is ended by the
    button Enter, or No more answers where it ends in END_OF_INPUT, rather
    than by a key."""
    (open_page or session.open)(url)
    state = wait_until(lambda: (lambda found: found if found["waiting"] else None)(
        session.state()), "the first prompt")
    for answer in answers:
        # The keyboard alone is enough: the field has the focus.
        if not (state["focused"] or session.in_frame):
            raise AssertionError("the answer field does not have the focus")
        if state["finished"]:
            break
        before = state["text"]
        if by_buttons:
            if answer.removesuffix(END_OF_INPUT):
                session.type(answer.removesuffix(END_OF_INPUT))
            session.click("#end-of-input" if answer.endswith(END_OF_INPUT) else "#enter")
        elif answer.endswith(END_OF_INPUT):
            session.type(answer)
        else:
            session.type(answer + ENTER)
        state = wait_until(lambda: (lambda found: found if (
            found["finished"] or (found["waiting"] and found["text"] != before))
            else None)(session.state()), f"the page to answer {answer!r}")
        if each:
            each(state)
    if not state["finished"]:
        raise AssertionError(f"the page still waits after all answers:\n{state['text']}")
    return state


def start_again(session, state):
    """Enter on Start again, which has the focus after the report, begins a
    new dialogue in the same page."""
    if not state["focused"]:
        return False
    session.press_focused()
    state = wait_until(lambda: (lambda found: found if found["waiting"] else None)(
        session.state()), "a new dialogue")
    return state["text"] == dialogue.BIRTH_PROMPTS[0] and state["focused"]


def spoken(session):
    """What Chromium's accessibility tree gives a screen reader: (role, name,
    focused) of each node it does not ignore."""
    nodes = session.call("POST", "/goog/cdp/execute", {
        "cmd": "Accessibility.getFullAXTree", "params": {}})["nodes"]
    return [(node["role"]["value"], node.get("name", {}).get("value", ""),
             any(found["name"] == "focused" and found["value"].get("value")
                 for found in node.get("properties", ())))
            for node in nodes if not node.get("ignored")]


def heard_as_a_dialogue(session, url):
    """As a screen reader meets the page: the log has a name, the field is
    named by the question it answers (after an empty line too), no rule of
    dots is read out, and the focus ends on Start again. Returns what is
    wrong, if anything."""
    question = dialogue.BIRTH_PROMPTS[0].strip()
    wrong = []
    answers = ("", "10", "3", "1990", "20", "8", "2020")
    steps = []
    converse(session, url, answers, each=lambda state: steps.append(spoken(session)))
    if not any(role == "log" and name == "Dialogue" for role, name, _ in steps[-1]):
        wrong.append("the log has no name")
    if ("textbox", question, True) not in steps[0]:
        wrong.append(f"after an empty line the field is not named {question!r}")
    if any("." * 10 in name for step in steps for _, name, _ in step):
        wrong.append("a rule of dots is read out")
    if ("button", "Start again", True) not in steps[-1]:
        wrong.append("the focus is not on Start again after the report")
    return wrong


def phone_verdict(verdict, session, url, size, open_page):
    """On a phone, answered through the buttons alone (as where the keypad
    has no Enter), with the end of the input after the date of birth too:
    the transcript is the terminal's, the field asks for the number keypad,
    and each rule of the report takes one line."""
    for name, answers, transcript in (conversations()[0], conversations()[-1]):
        state = converse(session, url, answers, open_page, by_buttons=True)
        wrong = [] if state["text"] == transcript else [
            f"  expected {transcript!r}\n  got      {state['text']!r}"]
        if state["keypad"] != "numeric":
            wrong.append(f"  the field asks for the keypad {state['keypad']!r}, not 'numeric'")
        if not state["rulesOnOneLine"]:
            wrong.append("  a rule of the report breaks over two lines")
        verdict(f"{size}, {name}, through the buttons", not wrong, f"{size}-{name}-buttons",
                "\n".join(wrong))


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

    def verdict(what, ok, shot_name, detail=""):
        nonlocal failures
        shot = out / f"{engine}-{re.sub('[^a-z0-9]+', '-', shot_name.lower())}.png"
        shot.write_bytes(session.screenshot())
        print(f"{engine}, {what}: {'ok' if ok else 'WRONG'} (screenshot {shot.name})")
        if not ok:
            print(detail)
            failures += 1

    with tempfile.TemporaryDirectory() as scratch, start(scratch) as session, \
            served(folder) as server:
        # Never a blank page: where the page cannot run, it says why.
        site = pathlib.Path(scratch, "site")
        site.mkdir()
        with served(site) as faulty_server:
            for name, (path, problem) in faulty_copies(folder, site).items():
                page = "frame.html" if problem == "no-javascript" else ""
                # The program never ran: the page shows no screen of it.
                shown, text, terminal_shown = problem_shown(
                    session, f"{faulty_server}/{path}/{page}")
                verdict(name, shown == problem and not terminal_shown, name,
                        f"  expected {problem} alone, got {shown}: {text}, "
                        f"{'with' if terminal_shown else 'without'} the terminal")
            # Keys typed during a run are kept, in order, on a slow device
            # too: one where each run of the module takes 300 ms.
            name, answers, transcript = conversations()[1]
            text = converse(session, f"{faulty_server}/slow/", answers)["text"]
            verdict(f"{name}, on a slow device", text == transcript, "slow-device",
                    f"  expected {transcript!r}\n  got      {text!r}")
        # Some engines refuse a page opened from a file the files beside it;
        # those must say so, and name the single file.
        shown, text, terminal_shown = problem_shown(session, (folder / "index.html").as_uri())
        verdict(f"the folder's page from a file: {shown or 'it runs'}",
                shown is None or (shown == "not-from-file" and single.name in text
                                  and not terminal_shown),
                "folder-from-file", f"  {text}")
        for where, url in (("file", single.as_uri()), ("server", f"{server}/")):
            for number, (name, answers, transcript) in enumerate(conversations()):
                state = converse(session, url, answers)
                text = state["text"]
                verdict(f"{where}, {name}", text == transcript, f"{where}-{name}",
                        f"  expected {transcript!r}\n  got      {text!r}")
                if number == 0:
                    verdict(f"{where}, Start again", start_again(session, state),
                            f"{where}-start-again", "  no new dialogue, or no focus")
        if engine == "chromium":
            wrong = heard_as_a_dialogue(session, f"{server}/")
            verdict("heard by a screen reader", not wrong, "screen-reader", "\n".join(wrong))
        # The newest line stays in view, as at a terminal, and nothing
        # scrolls sideways; a phone's is answered through the buttons.
        name, answers, _ = conversations()[0]
        for size, width, height, phone in SIZES:
            steps = []
            state = converse(session, f"{server}/", answers,
                             lambda url: session.open_sized(url, width, height, scratch),
                             steps.append, by_buttons=phone)
            fits = state["fits"] and state["width"] <= width
            verdict(f"{size} ({state['width']} x {state['height']}), {name}",
                    fits and all(step["inWindow"] for step in steps), size,
                    f"  sideways scrolling: {not fits}; newest line out of the "
                    f"window after answers {[n + 1 for n, step in enumerate(steps) if not step['inWindow']]}")
            if phone:
                phone_verdict(verdict, session, f"{server}/", size,
                              lambda url: session.open_sized(url, width, height, scratch))
        if engine == "chromium":
            size, width, height = EMULATED_PHONE
            session.emulate_phone(width, height)
            phone_verdict(verdict, session, f"{server}/", size, session.open)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
