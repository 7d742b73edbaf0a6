"""Has a real screen reader follow the page's dialogue as its user does:
Debian's Orca, with the page in a browser on the display, and every key
pressed on the display's keyboard (xdotool, through X's XTEST), so that it
goes through Orca's own key handling. The page is opened (in Firefox, its
address typed into the address bar); then the ordinary example is answered,
Start again pressed and the example answered again. After the page loads
Orca must speak the first prompt once; after each answer, what the answer
added (the answer echoed and the next prompt) once and nothing it said
before; after the last answer, the report, once; after Start again, the
first prompt, and nothing of the report; and the second dialogue's
transcript must be the terminal's. What Orca speaks is read from its debug log, so no speech
synthesizer is needed: Orca is set to use none.

CTest runs it in Chromium, and in Firefox ESR only with an Orca before 48
(Debian 12's): Debian 13's Orca 48 says nothing there of what the log adds,
where Debian 12's says it as in Chromium (tests/CMakeLists.txt).

The test needs a display (xvfb-run gives it one); it starts its own D-Bus
session bus, with the accessibility bus that it starts, Orca and the
browser, and stops them all. Where Orca cannot start, it says so and fails.

Usage: screen_reader_test.py chromium|firefox PAGES
  PAGES: the folder that holds age_calculator-VERSION-web/.
"""

import contextlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from age_calculator_tools import dialogue
from browsers import ENGINES, served, stop, wait_until
from page_test import conversations

# Orca opens its debug log with the default buffering, so what it writes
# shows only in blocks of several kilobytes; this runs Orca's own program
# (its path the first argument) as it is, but with its log written a line
# at a time, so that the test reads each utterance as Orca speaks it.
ORCA = """
import builtins, sys
opened = builtins.open
def line_by_line(file, mode="r", *rest, **options):
    if file == sys.argv[-1] and "w" in mode:
        return opened(file, mode, 1)
    return opened(file, mode, *rest, **options)
builtins.open = line_by_line
sys.argv[0] = sys.argv.pop(1)
exec(compile(opened(sys.argv[0]).read(), sys.argv[0], "exec"))
"""
# Orca's settings: no speech server, so what it would say is only logged.
SETTINGS = {"general": {"speechServerFactory": ""}, "pronunciations": {}, "keybindings": {},
            "profiles": {"default": {"profile": ["Default", "default"],
                                     "pronunciations": {}, "keybindings": {}}}}
ENTRY = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ", re.M)
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?(?:\s*\{.*\})?\s*$", re.S)
# How long Orca may stay silent once it has said what was expected, before
# the next answer: anything it says later, it would have said by then.
QUIET = 1.5


def utterances(log):
    """What Orca has spoken so far, in order, each as one string."""
    said = []
    for entry in ENTRY.split(log.read_text("utf-8", errors="replace")):
        found = SPOKEN.match(entry)
        if found:
            said.append(re.sub(r"\n {10,}", "\n", found[1]))
    return said


@contextlib.contextmanager
def session_bus():
    """A D-Bus session bus of the test's own: the services it starts for
    Orca and the browser (the accessibility bus among them) are in its
    process group, and stop with it."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        yield bus.stdout.readline().strip()
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(bus.pid, signal.SIGTERM)
        bus.wait()


@contextlib.contextmanager
def orca(scratch):
    """Orca, running, and its log."""
    prefs = pathlib.Path(scratch, "orca")
    prefs.mkdir()
    (prefs / "user-settings.conf").write_text(json.dumps(SETTINGS), "utf-8")
    log = prefs / "speech.log"
    output = open(prefs / "output.txt", "w", encoding="utf-8")
    program = shutil.which("orca")
    if not program:
        raise SystemExit("Orca could not start: orca not found (Debian: orca)")
    # Orca is a Python program, run by the Python its first line names.
    interpreter = pathlib.Path(program).read_text("utf-8").split("\n", 1)[0].removeprefix("#!")
    process = subprocess.Popen(
        [*interpreter.split(), "-c", ORCA, program, "--replace", "-u", str(prefs),
         "--debug-file", str(log)], stdout=output, stderr=subprocess.STDOUT)
    try:
        try:
            wait_until(lambda: process.poll() is not None or log.exists() and any(
                "Screen reader on" in said for said in utterances(log)), "Orca to start")
            if process.poll() is not None:
                raise TimeoutError("Orca ended")
        except TimeoutError:
            output.flush()
            raise SystemExit("Orca could not start; it said:\n"
                             + (prefs / "output.txt").read_text("utf-8")[-3000:])
        yield log
    finally:
        stop(process)
        output.close()


def heard_after(log, action, expected):
    """Does action, then waits until Orca has said every line of expected
    and been quiet for a while; returns what it said meanwhile, joined."""
    before = len(utterances(log))
    action()
    heard = lambda: "\n".join(utterances(log)[before:])
    # Up to a minute: on a loaded machine (CI builds and browses for two
    # systems at once) Orca has been seen to say nothing for 15 s after an
    # answer, and then to go on as it should.
    with contextlib.suppress(TimeoutError):
        wait_until(lambda: all(line in heard() for line in expected), "Orca", limit=60)
    # Quiet, or as good as: a page that never settles ends the wait too.
    count, deadline = -1, time.monotonic() + 30
    while count != len(utterances(log)) and time.monotonic() < deadline:
        count = len(utterances(log))
        time.sleep(QUIET)
    return heard()


def keyboard(*arguments):
    """Keys pressed on the display's keyboard, as X events (XTEST), so that
    they reach the browser through Orca's own key handling, as a person's
    do: what a WebDriver session types goes around it."""
    subprocess.run(["xdotool", *arguments], check=True)


def focus_browser():
    """Gives the browser's window the keyboard's focus; on a display with
    no window manager nothing else would."""
    found = wait_until(lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "."],
        capture_output=True, text=True, check=False).stdout.split(), "the browser's window")
    keyboard("windowfocus", "--sync", found[-1])


def steps():
    """(what is done, the keys that do it, what Orca must say after it, what
    it must not say again): the ordinary example answered, Start again, and
    the example answered again in the new dialogue."""
    prompts = [prompt.strip() for prompt in (*dialogue.BIRTH_PROMPTS, *dialogue.TARGET_PROMPTS)]
    _, answers, _ = conversations()[0]
    report = [line for line in dialogue.report(dialogue.ORDINARY_AGE).splitlines()
              if line and line != dialogue.SEPARATOR]
    for dialogue_number in (1, 2):
        for number, answer in enumerate(answers):
            new = [prompts[number + 1]] if number + 1 < len(prompts) else report
            yield (f"the answer {answer} (dialogue {dialogue_number})", answer, new,
                   prompts[:number + 1])
        if dialogue_number == 1:
            yield "Start again", "", [prompts[0]], report


def main():
    engine = sys.argv[1]
    folder = next(pathlib.Path(sys.argv[2]).resolve().glob("age_calculator-*-web"))
    start, _ = ENGINES[engine]
    failures = 0

    def verdict(what, heard, new, old):
        nonlocal failures
        wrong = [f"  not said once: {line!r}" for line in new if heard.count(line) != 1]
        wrong += [f"  said again: {line!r}" for line in old if line in heard]
        print(f"{engine}, {what}: {'ok' if not wrong else 'WRONG'}")
        if wrong:
            print("\n".join(wrong) + "\n  Orca said:\n    " + heard.replace("\n", "\n    "))
            failures += 1
        return not wrong

    with tempfile.TemporaryDirectory() as scratch, session_bus() as address:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        # The toolkits' word for a desktop where assistive technology runs.
        os.environ["GNOME_ACCESSIBILITY"] = "1"
        with orca(scratch) as log, start(scratch, shown=True) as session, \
                served(folder) as server:
            session.open("about:blank")
            focus_browser()
            if engine == "firefox":
                # Opened over WebDriver, the page would leave the focus in
                # Firefox's address bar: the address is typed there, as a
                # person opens it, once Orca has said that the bar has it.
                heard_after(log, lambda: keyboard("key", "ctrl+l"), [])

                def open_page():
                    keyboard("type", "--delay", "20", f"{server}/")
                    keyboard("key", "Return")
            else:
                # Debian 13's Orca misses the focus moving to Chromium's
                # address bar, and takes the address's letters for its own
                # commands; opened over WebDriver, the page has the focus as
                # after an address typed.
                def open_page():
                    session.open(f"{server}/")
            first = dialogue.BIRTH_PROMPTS[0].strip()
            heard_right = verdict("page load", heard_after(log, open_page, [first]), [first], [])
            for what, keys, new, old in steps():
                # Each step follows from the one before: after a wrong one,
                # the rest would only wait for what cannot come.
                if not heard_right:
                    break

                def press():
                    if keys:
                        keyboard("type", "--delay", "100", keys)
                    keyboard("key", "Return")
                heard_right = verdict(what, heard_after(log, press, new), new, old)
            # What the field received is what was typed, in the second
            # dialogue too: the page shows the terminal's transcript.
            text = session.state()["text"]
            _, _, expected = conversations()[0]
            if heard_right and text != expected:
                print(f"{engine}, the second dialogue's transcript: WRONG\n"
                      f"  expected {expected!r}\n  got      {text!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
