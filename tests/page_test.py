"""Drives the page that holds the dialogue in a real browser, as a user at a
keyboard: for each conversation of the terminal tests (and Enter on an empty
line, Ctrl-D, and all answers typed without waiting), typed into the page
opened as one file from file:// and as the folder served from 127.0.0.1, the
page's text must be the terminal's transcript, and Start again must begin a
new dialogue. On a phone's screen and at 200 % zoom the newest line must stay
in the window; on a phone's (a narrow window in each engine, and Chromium's
mobile emulation), answered through the buttons Enter and No more answers
as a keypad without those keys needs, the field asks for the number keypad
and each rule of the report takes one line; there, every control is big
enough for a thumb and apart from the next, a tap beside Enter ends nothing,
and No more answers ends the input with what is typed; in Chromium, a
finger's touch beside a button, through its touch adjustment, at 320 and
360 px, neither answers nor ends the input, nothing shifts as the page
starts, and the folder's notices fit the screen. At 320 px, with the
notices open, nothing scrolls sideways, and the closing paragraph's lines
are evenly spaced. Where the page cannot run (JavaScript or WebAssembly
off, the module missing, damaged or failing, the folder's page opened from
a file), it must say so; keys typed ahead must be kept on a slow device;
and, in Chromium, its accessibility tree must read as a dialogue. The
served folder, once visited, must work with its server gone, its notices
too, and Chromium must find it installable; the next release put in its
place on a server with ordinary headers must show within two reloads, and
offline. In a dark colour scheme the page is dark; in both, axe-core finds
nothing wrong at the start, mid-dialogue, after the report and with the
notices open, and each control focused from the keyboard shows it. A
screenshot of each step is kept in OUT.

The browsers are Debian's, driven through their own drivers
(tests/browsers.py).

Usage: page_test.py chromium|firefox|webkit PAGES OUT CHECKERS
  PAGES: the folder that holds age_calculator-VERSION.html and
  age_calculator-VERSION-web/; CHECKERS: the node_modules folder that holds
  axe-core (tests/page_checkers). Exits 77 where the browser or its driver
  is missing.
"""

import contextlib
import io
import json
import os
import pathlib
import re
import shutil
import sys
import tempfile
import time

from age_calculator_tools import dialogue, needs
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
    nodes = session.devtools("Accessibility.getFullAXTree", {})["nodes"]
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
    birth, target = dialogue.BIRTH_PROMPTS, dialogue.TARGET_PROMPTS
    # No more answers takes what is typed as the last answer, and ends the
    # input: the terminal's answer ended by Ctrl-D twice.
    last_answer_ended = (
        "the last answer ended by No more answers", ("10", "3", "1990" + END_OF_INPUT),
        "".join(prompt + answer for prompt, answer in zip(birth, ("10\n", "3\n", "1990")))
        + dialogue.SEPARATOR + "\n" + "".join(target)
        + dialogue.report((0, 8, 20, 268, 38, 8, 6432, 385920, 23155200)))
    for name, answers, transcript in (conversations()[0], conversations()[-1], last_answer_ended):
        try:
            state = converse(session, url, answers, open_page, by_buttons=True)
        except AssertionError as unfinished:
            verdict(f"{size}, {name}, through the buttons", False, f"{size}-{name}-buttons",
                    f"  {unfinished}")
            continue
        wrong = [] if state["text"] == transcript else [
            f"  expected {transcript!r}\n  got      {state['text']!r}"]
        if state["keypad"] != "numeric":
            wrong.append(f"  the field asks for the keypad {state['keypad']!r}, not 'numeric'")
        if not state["rulesOnOneLine"]:
            wrong.append("  a rule of the report breaks over two lines")
        verdict(f"{size}, {name}, through the buttons", not wrong, f"{size}-{name}-buttons",
                "\n".join(wrong))


# A thumb's target: WCAG's enhanced target size, in CSS pixels, and the
# least room between two targets.
TARGET, APART = 44, 8
# Each control the page shows, with its box.
CONTROLS = """
return [...document.querySelectorAll("input, button, summary, a[href]")]
  .filter((control) => control.getClientRects().length)
  .map((control) => {
    const box = control.getBoundingClientRect();
    return {name: control.id || control.textContent.trim(), left: box.left, top: box.top,
            right: box.right, bottom: box.bottom};
  });
"""


def apart(one, other):
    """How far apart two boxes are, in CSS pixels (0 where they touch)."""
    return max(other["left"] - one["right"], one["left"] - other["right"],
               other["top"] - one["bottom"], one["top"] - other["bottom"], 0)


def page_name(url):
    """The page at url, as a verdict names it: the single file by its name."""
    return url.rsplit("/", 1)[-1] or "the folder"


def target_problems(controls):
    """What is wrong with the controls shown, for a thumb."""
    wrong = [f"  {control['name']} is {control['right'] - control['left']:.0f} x "
             f"{control['bottom'] - control['top']:.0f}"
             for control in controls
             if min(control["right"] - control["left"], control["bottom"] - control["top"]) < TARGET]
    wrong += [f"  {one['name']} and {other['name']} are {apart(one, other):.0f} px apart"
              for number, one in enumerate(controls) for other in controls[number + 1:]
              if apart(one, other) < APART]
    return wrong


def touch_verdict(verdict, session, url, size, open_page):
    """On a phone: every control at least TARGET px square and APART px from
    the next, waiting for an answer and after the report; a tap just beside
    Enter or No more answers ends nothing."""
    _, answers, _ = conversations()[0]
    open_page(url)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    controls = session.evaluate(CONTROLS)
    wrong = target_problems(controls)
    named = {control["name"]: control for control in controls}
    enter, end = named["enter"], named["end-of-input"]
    before = session.state()["text"]
    for x, y in ((enter["right"] + 6, (enter["top"] + enter["bottom"]) / 2),
                 (end["left"] - 6, (end["top"] + end["bottom"]) / 2)):
        session.tap(x, y)
        time.sleep(0.3)
        state = session.state()
        if state["finished"] or state["text"] != before:
            wrong.append(f"  a tap at ({x:.0f}, {y:.0f}), beside the buttons, answered")
    converse(session, url, answers, open_page, by_buttons=True)
    wrong += target_problems(session.evaluate(CONTROLS))
    verdict(f"{size}, {page_name(url)}, controls for a thumb", not wrong,
            f"{size}-{page_name(url)}-controls", "\n".join(wrong))


# A fingertip's touch, in CSS pixels: its radius, and how far apart the
# touches tried are along each ring around a button.
FINGER, TOUCHES_APART = 20, 12


def rings_around(box, width):
    """Points around the box, out to a finger's reach of it (the touches
    that touch adjustment could take for it), inside a window that wide."""
    for distance in (2, FINGER // 2, FINGER - 2):
        left, top = box["left"] - distance, box["top"] - distance
        right, bottom = box["right"] + distance, box["bottom"] + distance
        across = [left + step for step in range(0, int(right - left), TOUCHES_APART)]
        down = [top + step for step in range(0, int(bottom - top), TOUCHES_APART)]
        points = ([(x, top) for x in across] + [(x, bottom) for x in across]
                  + [(left, y) for y in down] + [(right, y) for y in down])
        yield from ((x, y) for x, y in points if 0 <= x < width and y >= 0)


def near_miss_verdict(verdict, session, url, width):
    """On a phone's screen, in Chromium's mobile emulation: a finger's touch
    beside a button, within its reach and on no control, through Chromium's
    touch adjustment, neither answers nor ends the input."""
    session.emulate_phone(width, 640)
    session.open(url)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    before = session.state()["text"]
    controls = session.evaluate(CONTROLS)
    on_a_control = lambda x, y: any(control["left"] <= x <= control["right"]
                                    and control["top"] <= y <= control["bottom"]
                                    for control in controls)
    wrong = []
    for button in (control for control in controls if control["name"] in ("enter", "end-of-input")):
        for x, y in rings_around(button, width):
            if wrong or on_a_control(x, y):
                continue
            session.touch(x, y, FINGER)
            state = session.state()
            if state["finished"] or state["text"] != before:
                wrong.append(f"  a touch at ({x:.0f}, {y:.0f}), beside {button['name']}, "
                             f"changed the dialogue: {state['text'][len(before):]!r}")
                break
    time.sleep(0.3)
    state = session.state()
    if not wrong and (state["finished"] or state["text"] != before):
        wrong.append(f"  the last touch changed the dialogue: {state['text'][len(before):]!r}")
    verdict(f"{width} px, a finger beside the buttons", not wrong, f"near-miss-{width}",
            "\n".join(wrong))


# The narrowest screen that WCAG's reflow asks a page to fit.
NARROWEST = (320, 640)


# Where each line of the page's closing paragraph ends, in CSS pixels.
CLOSING_LINES = """
const walker = document.createTreeWalker(document.getElementById("about"), NodeFilter.SHOW_TEXT);
const bottoms = new Set();
while (walker.nextNode()) {
  const range = document.createRange();
  range.selectNodeContents(walker.currentNode);
  for (const box of range.getClientRects()) bottoms.add(Math.round(box.bottom));
}
return [...bottoms].sort((one, other) => one - other);
"""


def reflow_verdict(verdict, session, url, open_sized):
    """At 320 px, with the notices open where the page shows them, nothing
    scrolls sideways; the closing paragraph's lines are evenly spaced."""
    open_sized(url, *NARROWEST)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    bottoms = session.evaluate(CLOSING_LINES)
    spacing = {later - earlier for earlier, later in zip(bottoms, bottoms[1:])}
    session.evaluate('for (const shown of document.querySelectorAll("details")) shown.open = true;'
                     "return true;")
    state = session.state()
    wrong = [] if state["fits"] else ["  the page scrolls sideways"]
    if max(spacing) - min(spacing) > 1:
        wrong.append(f"  the closing paragraph's lines end at {bottoms}: uneven")
    verdict(f"{page_name(url)} at {NARROWEST[0]} px, notices open", not wrong,
            f"reflow-{page_name(url)}", "\n".join(wrong))


# The page's layout shifts as it starts, as Chromium reckons them.
LAYOUT_SHIFTS = """
return await new Promise((done) => {
  new PerformanceObserver((found) => done(found.getEntries().map((shift) => shift.value)))
    .observe({type: "layout-shift", buffered: true});
  setTimeout(() => done([]), 1000);
});
"""


# Where the open page's one link, to its notices, goes: as a person follows it.
NOTICES_LINK = 'return document.querySelector("#about a").href;'


def notices_verdict(verdict, session, url, width):
    """On a phone's screen, in Chromium's mobile emulation: the folder's
    notices are laid out as wide as the screen, and nothing scrolls
    sideways."""
    session.emulate_phone(width, 640)
    session.open(url)
    session.open(session.evaluate(NOTICES_LINK))
    laid_out, fits = session.evaluate(
        "return [window.innerWidth, document.documentElement.scrollWidth "
        "<= document.documentElement.clientWidth];")
    verdict(f"{width} px, the folder's notices", laid_out == width and fits,
            f"notices-{width}", f"  laid out {laid_out} px wide; sideways scrolling: {not fits}")


def layout_shift_verdict(verdict, session, url, width):
    """On a phone's screen, in Chromium's mobile emulation: nothing on the
    page moves as the dialogue starts."""
    session.emulate_phone(width, 640)
    session.open(url)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    shifts = session.evaluate_async(LAYOUT_SHIFTS)
    verdict(f"{width} px, {page_name(url)}, no layout shift as it starts", not shifts,
            f"layout-shift-{width}-{page_name(url)}", f"  the page shifted by {shifts}")


# axe-core's report of the page: each rule broken, with the elements that
# break it.
AXE = """
const found = await axe.run(document, {resultTypes: ["violations"]});
return found.violations.map((broken) => `${broken.id}: ${broken.help} (${
  broken.nodes.map((node) => node.target.join(" ")).join(", ")})`);
"""


def checked_by_axe(session, axe):
    """The rules of axe-core that the page breaks now; axe-core put into the
    page once for each time it is opened."""
    if not session.evaluate('return typeof axe !== "undefined";'):
        session.evaluate(axe + "\nreturn true;")
    return session.evaluate_async(AXE)


def axe_verdict(verdict, session, url, axe, scheme):
    """axe-core, at the start, mid-dialogue, after the report and with the
    notices open, finds nothing wrong; in a dark scheme, the page's text is
    light."""
    _, answers, _ = conversations()[0]
    found = {}
    session.open(url)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    found["at the start"] = checked_by_axe(session, axe)
    light_text = session.evaluate(LIGHT_TEXT)
    # The date of birth answered: mid-dialogue.
    session.type("".join(answer + ENTER for answer in answers[:3]))
    wait_until(lambda: (lambda state: state["waiting"] and dialogue.SEPARATOR in state["text"])(
        session.state()), "the date to calculate for")
    found["mid-dialogue"] = checked_by_axe(session, axe)
    converse(session, url, answers)
    found["after the report"] = checked_by_axe(session, axe)
    session.evaluate('for (const shown of document.querySelectorAll("details")) shown.open = true;'
                     "return true;")
    found["with the notices open"] = checked_by_axe(session, axe)
    wrong = [f"  {when}: {problem}" for when, problems in found.items() for problem in problems]
    if light_text != (scheme == "dark"):
        wrong.append(f"  in the {scheme} scheme the text is {'light' if light_text else 'dark'}")
    verdict(f"{page_name(url)}, {scheme}, axe-core", not wrong,
            f"axe-{scheme}-{page_name(url)}", "\n".join(wrong))


TAB = "\ue004"
# WCAG's focus appearance: the focus changes at least the area of a 2 px
# thick line around the control, each pixel of it by a contrast of 3:1.
RING, CHANGE = 2, 3.0
# Where the focus is, and the box of each control shown, in CSS pixels.
FOCUS = """
const focused = document.activeElement;
return {focused: focused ? focused.id || focused.textContent.trim() : null,
        scale: window.devicePixelRatio};
"""

FOCUS_NEXT = """
[...document.querySelectorAll("input, button, summary, a[href]")]
  .filter((control) => control.getClientRects().length)[%d].focus();
return true;
"""


def luminance(pixel):
    """A pixel's relative luminance, as WCAG reckons it."""
    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = pixel[:3]
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue)


def contrast(one, other):
    lighter, darker = sorted((luminance(one), luminance(other)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def focus_change(focused, unfocused, control, scale):
    """How much of the area around the control, in CSS pixels squared,
    changes by CHANGE:1 or more from the unfocused screenshot to the
    focused one."""
    image = needs.required("PIL.Image")
    focused, unfocused = (image.open(io.BytesIO(shot)).convert("RGB")
                          for shot in (focused, unfocused))
    margin = 8
    box = tuple(round(edge * scale) for edge in (
        control["left"] - margin, control["top"] - margin,
        control["right"] + margin, control["bottom"] + margin))
    box = (max(0, box[0]), max(0, box[1]), min(focused.width, box[2]), min(focused.height, box[3]))
    changed = sum(contrast(one, other) >= CHANGE for one, other in zip(
        focused.crop(box).getdata(), unfocused.crop(box).getdata()))
    return changed / scale ** 2


def focus_verdict(verdict, session, url, scheme):
    """Each control, focused from the keyboard, looks focused: compared with
    the same page with nothing focused, at least a 2 px line around it
    changes by 3:1. Waiting for an answer, the field (which has the focus
    as the page opens) and each control Tab reaches after it; after the
    report, Start again."""
    _, answers, _ = conversations()[0]
    session.open(url)
    wait_until(lambda: session.state()["waiting"], "the first prompt")
    wrong = []

    def painted():
        """The page's screen once it has painted what changed."""
        session.evaluate_async(
            "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
            "return true;")
        return session.screenshot()

    def looks_focused():
        focus, controls = session.evaluate(FOCUS), session.evaluate(CONTROLS)
        focused = painted()
        # Tab then goes on from where the focus was.
        session.evaluate("document.activeElement.blur(); return true;")
        unfocused = painted()
        control = next((found for found in controls if found["name"] == focus["focused"]), None)
        if control is None:
            wrong.append(f"  the focus is on {focus['focused']!r}, no control")
            return focus["focused"]
        ring = RING * 2 * (control["right"] - control["left"] + control["bottom"] - control["top"])
        change = focus_change(focused, unfocused, control, focus["scale"])
        if change < ring:
            wrong.append(f"  {control['name']}: its focus changes {change:.0f} px² by "
                         f"{CHANGE}:1, not {ring:.0f}")
        return control["name"]

    # Not past the last: Tab would leave the page for the browser's own bars.
    # WebKitGTK's Tab under WebDriver stays in the field: there the next
    # control takes the focus from the script, after the key.
    controls = session.evaluate(CONTROLS)
    for number, control in enumerate(controls):
        if number:
            session.type(TAB)
            if session.evaluate(FOCUS)["focused"] != control["name"]:
                session.evaluate(FOCUS_NEXT % number)
        looks_focused()
    converse(session, url, answers)
    if looks_focused() != "start-again":
        wrong.append("  the focus is not on Start again after the report")
    verdict(f"{page_name(url)}, {scheme}, a visible focus", not wrong,
            f"focus-{scheme}-{page_name(url)}", "\n".join(wrong))


# Whether the page's text is light, as on a dark background.
LIGHT_TEXT = """
const [red, green, blue] = getComputedStyle(document.body).color.match(/\\d+/g).map(Number);
return 0.2126 * red + 0.7152 * green + 0.0722 * blue > 128;
"""


def worker_problems(session):
    """What is wrong with the open page's service worker: none ready within
    10 s."""
    ready = session.evaluate_async(
        "return await Promise.race([navigator.serviceWorker.ready.then(() => true), new "
        "Promise((resolve) => setTimeout(() => resolve('none ready in 10 s'), 10000))]);")
    return [] if ready is True else [f"  no service worker: {ready}"]


def offline_verdict(verdict, session, engine, folder, scratch):
    """The folder, served and visited once, works with its server gone; in
    Chromium, it can be installed."""
    _, answers, transcript = conversations()[0]
    site = pathlib.Path(scratch, "offline")
    shutil.copytree(folder, site)
    wrong = []
    # Nothing kept by the browser's own cache: offline, only what the page
    # keeps itself can answer.
    with served(site, cached=False) as server:
        url = f"{server}/"
        session.open(url)
        wrong += worker_problems(session)
        if engine == "chromium":
            errors = session.devtools("Page.getInstallabilityErrors", {})["installabilityErrors"]
            wrong += [f"  not installable: {error['errorId']}" for error in errors]
        # The notices, never opened, are kept too, once the worker runs.
        notices_link = session.evaluate(NOTICES_LINK)
        with contextlib.suppress(TimeoutError):
            wait_until(lambda: session.evaluate_async(
                f"return Boolean(await caches.match({json.dumps(notices_link)}));"),
                "the notices kept", limit=10)
    try:
        session.open(url)
        opened = session.evaluate('return document.getElementById("output") !== null;')
    except (OSError, RuntimeError) as error:  # the driver's word for a page that failed
        opened = False
        wrong.append(f"  offline: {error}")
    if not opened:
        wrong.append("  offline, the page does not open")
    else:
        text = converse(session, url, answers)["text"]
        if text != transcript:
            wrong.append(f"  offline, expected {transcript!r}\n  got      {text!r}")
        try:
            session.open(notices_link)
            notices = session.evaluate('return document.querySelector("pre")?.textContent || "";')
        except (OSError, RuntimeError) as error:
            notices = str(error)
        if "Copyright" not in notices:
            wrong.append(f"  offline, the notices do not open: {notices[:200]!r}")
    verdict("the folder, visited once, with its server gone, and its notices", not wrong,
            "offline",
            "\n".join(wrong))


# The release the page says it is.
VERSION_SHOWN = ('return document.getElementById("about").textContent'
                 '.match(/age_calculator (\\S+) runs/)[1];')
# How old each release's files are on the server: as unpacked from its
# archive, they keep its time. A server that sends no Cache-Control lets
# the browser keep a file for a tenth of its age.
RELEASE_AGES = {"this": 14 * 86400, "next": 86400}


def next_release(folder, into):
    """A copy of the folder as the next release makes it: its version one
    later where the files name it."""
    version = folder.name.removeprefix("age_calculator-").removesuffix("-web")
    numbers = version.split(".")
    later = ".".join((*numbers[:-1], str(int(numbers[-1]) + 1)))
    shutil.copytree(folder, into)
    for path in into.iterdir():
        if path.suffix in (".html", ".js", ".webmanifest", ".txt"):
            path.write_text(path.read_text("utf-8").replace(version, later), "utf-8")
    return version, later


def aged(folder, seconds):
    """The folder's files, as old as that."""
    when = time.time() - seconds
    for path in folder.iterdir():
        os.utime(path, (when, when))


def update_verdict(verdict, session, folder, scratch):
    """A new release put in the folder's place, on a server with ordinary
    headers (no Cache-Control, as python3 -m http.server), is what the page
    shows within two reloads of a visit to the old one, and then offline."""
    site, later_copy = pathlib.Path(scratch, "update"), pathlib.Path(scratch, "update-next")
    shutil.copytree(folder, site)
    aged(site, RELEASE_AGES["this"])
    version, later = next_release(folder, later_copy)
    aged(later_copy, RELEASE_AGES["next"])
    wrong = []
    with served(site) as server:
        url = f"{server}/"
        session.open(url)
        wrong += worker_problems(session)
        shutil.rmtree(site)
        shutil.copytree(later_copy, site)
        shown = []
        for reload in (1, 2):
            session.open(url)
            wait_until(lambda: session.state()["waiting"], "the first prompt")
            shown.append(session.evaluate(VERSION_SHOWN))
            if reload == 1:
                # A person reads the page before reloading it: meanwhile the
                # browser looks for a new worker, and one found takes over.
                session.evaluate("window.shownBy = navigator.serviceWorker.controller; return true;")
                with contextlib.suppress(TimeoutError):
                    wait_until(lambda: session.evaluate(
                        "return navigator.serviceWorker.controller !== window.shownBy;"),
                        "a new worker", limit=20)
        if shown[-1] != later:
            wrong.append(f"  with {later} served in place of {version}, two reloads show {shown}")
    try:
        session.open(url)
        offline = session.evaluate(VERSION_SHOWN)
    except (OSError, RuntimeError) as error:  # the driver's word for a page that failed
        offline = f"no page ({error})"
    if offline != later:
        wrong.append(f"  then offline the page shows {offline}, not {later}")
    verdict(f"{later} served in place of {version}, reloaded, then offline", not wrong,
            "update", "\n".join(wrong))


def main():
    engine = sys.argv[1]
    pages, out, checkers = (pathlib.Path(argument).resolve() for argument in sys.argv[2:5])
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
        # The page as one file, from a file, and the folder, served.
        both_forms = (single.as_uri(), f"{server}/")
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
                for url in both_forms:
                    touch_verdict(verdict, session, url, size,
                                  lambda url: session.open_sized(url, width, height, scratch))
        for url in both_forms:
            reflow_verdict(verdict, session, url,
                           lambda url, width, height: session.open_sized(url, width, height, scratch))
        axe = (checkers / "axe-core" / "axe.min.js").read_text("utf-8")
        for url in both_forms:
            axe_verdict(verdict, session, url, axe, "light")
        offline_verdict(verdict, session, engine, folder, scratch)
        update_verdict(verdict, session, folder, scratch)
        if engine == "chromium":
            size, width, height = EMULATED_PHONE
            session.emulate_phone(width, height)
            phone_verdict(verdict, session, f"{server}/", size, session.open)
            # The dialogue's controls are the same in both forms.
            for width in (NARROWEST[0], 360):
                near_miss_verdict(verdict, session, f"{server}/", width)
                notices_verdict(verdict, session, f"{server}/", width)
                for url in both_forms:
                    layout_shift_verdict(verdict, session, url, width)
        with start(scratch, scheme="dark") as session:
            for url in both_forms:
                axe_verdict(verdict, session, url, axe, "dark")
        # Each page in a browser of its own, as it opens: Chromium has been
        # seen to show no focus in a page opened after another.
        for scheme in ("light", "dark"):
            for url in both_forms:
                with start(scratch, scheme=scheme) as session:
                    focus_verdict(verdict, session, url, scheme)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
